#pragma once

#include <QJsonObject>

// What the live stream sends for a module the client already holds: its node and only
// what differs from what the client last heard. A top-level field replaces the held one
// whole (null included: absent is "unchanged", null is a value); "channels" is an object
// by index whose entries name only the fields that moved, or carry "kind" when the
// channel is to be replaced whole. Empty when nothing the client holds has changed.
namespace webjson {

// `before` and `now` are module() objects of the same node.
QJsonObject moduleChange(const QJsonObject& before, const QJsonObject& now);

// Fields of module() that the stream leaves out of a change: they move every cycle and
// the page does not show them. The API answers with them.
bool repeatedOnlyOnRequest(QStringView field);

} // namespace webjson
