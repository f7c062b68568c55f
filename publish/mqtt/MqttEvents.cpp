/*
 * Turns alarm notices and changes between snapshots into JSON events. The tracker compares each
 * snapshot with the state it remembers, so snapshots must come in the order they were measured,
 * and repeating one yields nothing new.
 */
#include "publish/mqtt/MqttEvents.h"

#include "publish/mqtt/JsonText.h"
#include "publish/mqtt/MqttState.h"

namespace publish {

namespace {

const char* changeName(AlarmNotice::Change change) {
    switch (change) {
    case AlarmNotice::Change::Raised:
        return "raised";
    case AlarmNotice::Change::Cleared:
        return "cleared";
    case AlarmNotice::Change::Acknowledged:
        break;
    }
    return "acknowledged";
}

QByteArray relayEvent(const QDateTime& time, bool warning, bool on) {
    const QString name = warning ? QStringLiteral("Warning") : QStringLiteral("Alarm");
    return JsonText()
        .text("time", isoTime(time))
        .text("type", QStringLiteral("relay"))
        .text("relay", warning ? QStringLiteral("warning") : QStringLiteral("alarm"))
        .text("state", on ? QStringLiteral("on") : QStringLiteral("off"))
        .text("text", name + (on ? QStringLiteral(" ON") : QStringLiteral(" OFF")))
        .close();
}

QByteArray moduleEvent(const QDateTime& time, bool lost) {
    return JsonText()
        .text("time", isoTime(time))
        .text("type", QStringLiteral("module"))
        .text("state", lost ? QStringLiteral("lost") : QStringLiteral("back"))
        .text("text", lost ? QStringLiteral("Module lost") : QStringLiteral("Module back"))
        .close();
}

} // namespace

QByteArray alarmEventJson(const AlarmNotice& n) {
    return JsonText()
        .text("time", isoTime(n.time))
        .text("type", QStringLiteral("alarm"))
        .text("kind", n.kind)
        .text("change", QString::fromLatin1(changeName(n.change)))
        .text("text", n.text)
        .close();
}

std::vector<QByteArray> EventTracker::take(const Snapshot& s) {
    std::vector<QByteArray> events;
    switch (s.link) {
    // Nothing remembered changes here, so a module lost before a pause still gets its "back" event
    // after it.
    case Snapshot::Link::Paused:
        break;
    case Snapshot::Link::Lost:
        // Only the first lost snapshot in a row makes an event. The relay states stay as last
        // seen, since a lost module says nothing about them.
        if (!lost_)
            events.push_back(moduleEvent(s.time, true));
        lost_ = true;
        break;
    case Snapshot::Link::Ok:
        if (lost_)
            events.push_back(moduleEvent(s.time, false));
        lost_ = false;
        // Compared with the last completed cycle, even across a loss: warning relay on, lost,
        // lost, then completed with it off gives "lost", nothing, then "back" followed by "Warning
        // OFF".
        if (s.warningRelay != warning_)
            events.push_back(relayEvent(s.time, true, s.warningRelay));
        if (s.alarmRelay != alarm_)
            events.push_back(relayEvent(s.time, false, s.alarmRelay));
        warning_ = s.warningRelay;
        alarm_ = s.alarmRelay;
        break;
    }
    return events;
}

} // namespace publish
