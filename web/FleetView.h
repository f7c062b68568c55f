#pragma once

#include "alarms/AlarmEngine.h"
#include "core/Snapshot.h"
#include "history/HistoryReader.h"

#include <QString>
#include <functional>
#include <optional>

// One module as the console reads it: the monitoring assembly's own snapshot and alarm
// engine, never a copy kept for the page.
struct ModuleView {
    QString node;
    QString alias;
    QString address;
    bool reachable = false;
    QDateTime linkSince; // when `reachable` last changed
    const Snapshot* last = nullptr;
    const AlarmEngine* alarms = nullptr; // null before the module's alarms started
    // Where its day files are (folder, index, name prefix, zone); its times are left to
    // the reader. No folder: the module keeps no history.
    HistoryQuery history = {};
};

// The fleet the console shows; the service gives it over its running modules.
class FleetView {
public:
    using TransitionHook = std::function<void(const QString& node, const AlarmTransition&)>;

    virtual ~FleetView() = default;
    // Every module, in node order.
    virtual void forEach(const std::function<void(const ModuleView&)>& visit) const = 0;
    virtual std::optional<ModuleView> find(const QString& node) const = 0;
    // Hears every module's alarm transitions from now on, until another hook (or an
    // empty one) takes its place.
    virtual void onTransition(TransitionHook hook) = 0;
    // Acknowledges one waiting alarm of a module, as an acknowledgement from anywhere
    // else would; false when the module has no such alarm waiting.
    virtual bool acknowledge(const QString& node, quint64 id) = 0;
    // Every waiting alarm of the fleet; how many there were.
    virtual int acknowledgeAll() = 0;
};
