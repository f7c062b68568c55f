/*
 * Compares two JSON objects of one module and keeps what differs, going one level deeper for
 * channels so that a single moved reading does not resend all of them. Values are taken from the
 * newer object, and an empty result tells the stream to send nothing.
 */
#include "web/ModuleChange.h"

#include <QJsonArray>

namespace webjson {

namespace {

// Undefined when the channel is as it was.
QJsonValue channelChange(const QJsonObject& before, const QJsonObject& now) {
    if (before == now)
        return QJsonValue::Undefined;
    // Another kind has other fields: one that is gone cannot be told apart from one
    // that stayed, so the channel goes whole.
    if (before.value(u"kind") != now.value(u"kind"))
        return now;
    // Within one kind, 21.5 moving to 21.6 gives just {"celsius": 21.6}.
    QJsonObject change;
    for (auto it = now.begin(); it != now.end(); ++it)
        if (before.value(it.key()) != it.value())
            change.insert(it.key(), it.value());
    return change;
}

QJsonObject channelsChange(const QJsonArray& before, const QJsonArray& now) {
    QJsonObject change;
    for (qsizetype i = 0; i < now.size(); ++i) {
        // A channel beyond the end of the earlier array has nothing to compare with and goes
        // whole.
        const QJsonObject was = i < before.size() ? before.at(i).toObject() : QJsonObject{};
        const QJsonValue moved =
            i < before.size() ? channelChange(was, now.at(i).toObject()) : now.at(i);
        if (!moved.isUndefined())
            change.insert(QString::number(i), moved);
    }
    return change;
}

} // namespace

bool repeatedOnlyOnRequest(QStringView field) {
    return field == u"time";
}

QJsonObject moduleChange(const QJsonObject& before, const QJsonObject& now) {
    QJsonObject change;
    for (auto it = now.begin(); it != now.end(); ++it) {
        if (repeatedOnlyOnRequest(it.key()))
            continue;
        // A field missing before reads as undefined, which differs from null, so a new field is
        // sent even when its value is null.
        const QJsonValue was = before.value(it.key());
        if (was == it.value())
            continue;
        if (it.key() == u"channels" && was.isArray())
            change.insert(it.key(), channelsChange(was.toArray(), it.value().toArray()));
        else
            change.insert(it.key(), it.value());
    }
    // Added last and only to a real change: put in earlier, it would make each result non-empty.
    if (!change.isEmpty())
        change.insert(QStringLiteral("node"), now.value(u"node"));
    return change;
}

} // namespace webjson
