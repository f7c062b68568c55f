#pragma once

#include "service/ModuleRunner.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// Every module of the service, ticked by one 500 ms timer: a thousand timers would wake
// the process a thousand times per period for ticks that take microseconds, one timer
// wakes it once and ticks them all in a row. No tick waits on a socket.
class Fleet : public QObject {
    Q_OBJECT
public:
    static constexpr int TickMs = 500;

    Fleet(const Journal& journal, const AlarmClock& clock, QObject* parent = nullptr);
    ~Fleet() override;

    // Makes the running set the configuration's: modules added start, removed ones get
    // "END" and go, changed ones restart, the others keep polling untouched. A change
    // of what every module shares (publishers, history, alarms) restarts them all.
    // The scrape registry and the broker connection are the service's; a new one of
    // either restarts every module. The work is done a few modules per pass of the
    // event loop, so the ticks of the others keep their time: first every module that
    // goes (then left()), then every one that starts (then applied()). Another apply()
    // before that takes over from where this one stands.
    void apply(const ServiceConfig& config, std::shared_ptr<publish::MetricsRegistry> metrics,
               std::shared_ptr<publish::MqttSession> mqtt = {});
    // Does at once what apply() has left to do: at start no module waits for it.
    void settle();
    // "END" to every connected module, then all go; what apply() had left is dropped.
    void stopAll();

    void start() { timer_.start(); }
    void tick();

    int size() const { return int(modules_.size()); }
    // Counted as the modules' links tell it, not asked of each module every tick.
    int reachableCount() const { return reachable_; }
    ModuleRunner* module(const QString& node);
    const ModuleRunner* module(const QString& node) const;
    // Every module, in node order.
    void forEach(const std::function<void(const ModuleRunner&)>& visit) const;
    // Hears every module's alarm transitions from now on; one hook at a time.
    void onTransition(FleetTransitionHook hook) { transitionHook_ = std::move(hook); }
    // The listeners that could not start, one text each.
    QStringList listenerProblems() const;

signals:
    // After each tick where the number of reachable modules changed.
    void reachableChanged(int reachable, int total);
    // apply()'s modules that go have gone: nothing holds what they alone used.
    void left();
    // apply()'s modules all run.
    void applied();

private:
    // The longest stretch of apply()'s work in one pass of the event loop.
    static constexpr qint64 StepBudgetMs = 20;

    // Goes on with apply()'s work for about budgetMs (one module at least).
    void step(qint64 budgetMs);
    // Runs on as it is under the configuration now applied.
    bool keeps(const QString& node, const ModuleRunner& runner) const;
    // A runner about to go takes its module out of the count.
    void forget(const ModuleRunner& runner);
    // The fleet's one Modbus listener as the configuration has it; only while no
    // module is running.
    void applyShared();
    void applyModbus(const ServiceConfig& config);

    const Journal& journal_;
    // Every module of a tick reads the clock of the tick's start.
    TickClock clock_;
    // Each generation of settings lives while a module made with it does.
    std::shared_ptr<const ServiceConfig> config_;
    // Its modules by node.
    QHash<QString, const ModuleConfig*> wanted_;
    std::shared_ptr<publish::MetricsRegistry> metrics_;
    std::shared_ptr<publish::MqttSession> mqtt_;
    std::unique_ptr<publish::ModbusListener> modbus_;
    std::optional<ModbusConfig> modbusConfig_;
    QString modbusProblem_;
    // Both outlive the modules that use them.
    FleetTransitionHook transitionHook_;
    std::unique_ptr<history::FolderRetention> retention_;
    std::map<QString, std::unique_ptr<ModuleRunner>> modules_;
    // The same in node order for the ticks, which would otherwise walk the tree's nodes
    // each time; emptied by every change and made again at the next tick.
    std::vector<ModuleRunner*> ticking_;
    QTimer timer_;
    // apply()'s work still to do: the modules to stop, in node order, then the place
    // in the configuration's list of the next one to start.
    QTimer steps_;
    bool applying_ = false;
    std::deque<QString> leaving_;
    bool leftSent_ = false;
    bool sharedDue_ = false; // the listener and retention follow at the next left()
    qsizetype nextStart_ = 0;
    int reachable_ = 0;
    int lastReachable_ = -1;
};
