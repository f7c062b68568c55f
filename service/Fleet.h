#pragma once

#include "service/ModuleRunner.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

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
    // either restarts every module.
    void apply(const ServiceConfig& config, std::shared_ptr<publish::MetricsRegistry> metrics,
               std::shared_ptr<publish::MqttSession> mqtt = {});
    // "END" to every connected module, then all go.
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
    // The modules' listeners that could not start, one text each, in node order.
    QStringList listenerProblems() const;

signals:
    // After each tick where the number of reachable modules changed.
    void reachableChanged(int reachable, int total);

private:
    // A runner about to go takes its module out of the count.
    void forget(const ModuleRunner& runner);

    const Journal& journal_;
    // Every module of a tick reads the clock of the tick's start.
    TickClock clock_;
    // Each generation of settings lives while a module made with it does.
    std::shared_ptr<const ServiceConfig> config_;
    std::shared_ptr<publish::MetricsRegistry> metrics_;
    std::shared_ptr<publish::MqttSession> mqtt_;
    std::map<QString, std::unique_ptr<ModuleRunner>> modules_;
    QTimer timer_;
    int reachable_ = 0;
    int lastReachable_ = -1;
};
