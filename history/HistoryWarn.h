#pragma once

#include <QString>

namespace history {

// A warning about a path in the folder, once per path and text for the process: a
// hostile entry met at every read or snapshot would otherwise flood the log. Control
// characters in it are written as \xNN so that a name cannot forge a log line.
void warnOnce(const QString& path, const QString& text);

// \xNN in place of every control character.
QString escapedForLog(const QString& text);

} // namespace history
