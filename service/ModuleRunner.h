#pragma once

#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "link/Link.h"
#include "monitor/ModuleMonitor.h"
#include "service/Headless.h"
#include "service/ServiceConfig.h"

#include <QString>
#include <functional>
#include <memory>

class Journal;
class Winsock;
namespace publish {
class MetricsFeed;
class MetricsRegistry;
class ModbusListener;
class MqttNodeFeed;
class MqttSession;
} // namespace publish

// Hears an alarm transition of the module named.
using FleetTransitionHook = std::function<void(const QString& node, const AlarmTransition&)>;

// What one module's runner shares with the others.
struct FleetShared {
    const Journal& journal;
    const AlarmClock& clock;
    std::shared_ptr<const ServiceConfig> config;
    std::shared_ptr<publish::MetricsRegistry> metrics; // null while Prometheus is off
    std::shared_ptr<publish::MqttSession> mqtt;        // null while MQTT is off
    publish::ModbusListener* modbus = nullptr;         // null while Modbus is off
    history::FolderRetention* retention = nullptr;     // the history folder's
    const FleetTransitionHook* transitions = nullptr;  // the fleet's, empty or not
};

// One module of the fleet: its state, its link driven as the desktop's tick drives it
// (standard and read-settings modes only: nothing is ever written to the module), and
// its ModuleMonitor with the fleet's publishers; alarms and balloons go to the journal.
class ModuleRunner {
public:
    // `reachableChanged` hears each change of reachable(), as the link's events bring it.
    ModuleRunner(const ModuleConfig& module, const FleetShared& shared,
                 std::function<void(bool reachable)> reachableChanged = {});
    ~ModuleRunner();
    ModuleRunner(const ModuleRunner&) = delete;
    ModuleRunner& operator=(const ModuleRunner&) = delete;

    // One 500 ms step: the link's tick, the alarms' time.
    void tick();
    // "END" to a connected module; the link stays out of use until the runner goes.
    void stop();

    // The same settings from a newer reading of the file, and the generation they are
    // part of: what the runner holds is the newer's, so the older can go. Its module's
    // settings and what every module shares are the ones it runs with.
    void adopt(const ModuleConfig& module, std::shared_ptr<const ServiceConfig> config);

    const ModuleConfig& module() const { return module_; }
    // What it was made with.
    const FleetShared& shared() const { return shared_; }
    // Connected, and its last cycle completed since the link was last lost.
    bool reachable() const { return host_.reachable(); }
    // When reachable() last changed; the runner's start before the first change.
    const QDateTime& linkSince() const { return linkSince_; }
    Link& link() { return *link_; }
    const HistoryRecorder& history() const { return monitor_->history(); }
    const ModuleMonitor& monitor() const { return *monitor_; }
    ModuleMonitor& monitor() { return *monitor_; }

private:
    void addModbus();

    ModuleConfig module_;
    FleetShared shared_;
    ModuleState state_;
    // The link's own first-tick and socket-state marks.
    MainFormVars form_;
    EventLog log_{state_};
    std::unique_ptr<Winsock> socket_;
    HeadlessHost host_;
    std::unique_ptr<Link> link_;
    std::unique_ptr<ModuleMonitor> monitor_;
    std::unique_ptr<publish::MqttNodeFeed> mqtt_;
    std::unique_ptr<publish::MetricsFeed> metrics_;
    std::unique_ptr<SnapshotSink> modbus_;
    QDateTime linkSince_;
    bool stopped_ = false;
};
