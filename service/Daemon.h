#pragma once

#include "alarms/AlarmClock.h"
#include "service/Fleet.h"
#include "service/Journal.h"
#include "service/Notify.h"
#include "service/ServiceConfig.h"
#include "service/WebFront.h"
#include "service/ZoneClock.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

namespace publish {
class MetricsExposer;
class MetricsRegistry;
class MqttSession;
} // namespace publish

// The running service: the configuration, the fleet, the shared scrape endpoint and
// the service manager's notifications. Reload and shutdown come from the signals.
class Daemon : public QObject {
    Q_OBJECT
public:
    Daemon(QString configPath, Journal& journal, QObject* parent = nullptr);
    ~Daemon() override;

    // Loads the file and starts polling; false (problems logged) when it cannot.
    bool start();
    // Re-reads the file; a file that does not validate leaves everything as it runs.
    void reload();
    // "END" to every module, publishers closed cleanly, history closed; then the loop ends.
    void shutdown();

    Fleet& fleet() { return fleet_; }

private:
    // A scrape endpoint that cannot listen stays off, logged once; the rest runs.
    void applyMetrics(const ServiceConfig& config);
    // The same for the web console: off, it leaves the modules running.
    void applyWeb(const ServiceConfig& config);
    // The reachable count, then each listener that stays off.
    void updateStatus(int reachable, int total);
    // The fleet's one broker connection, made anew when its section changed; the
    // connection it replaces, to be closed once the modules have left it.
    std::shared_ptr<publish::MqttSession> applyMqtt(const ServiceConfig& config);
    void applyFleet(const ServiceConfig& config);
    void logProblems(const ConfigLoad& load) const;

    const QString configPath_;
    Journal& journal_;
    SystemAlarmClock system_;
    // The modules' snapshots are stamped by it too (core/LocalClock.h).
    ZoneClock clock_{system_};
    Notify notify_;
    Fleet fleet_;
    std::shared_ptr<publish::MetricsRegistry> registry_;
    std::unique_ptr<publish::MetricsExposer> exposer_;
    std::optional<QString> metricsListen_;
    QString metricsProblem_;
    std::shared_ptr<publish::MqttSession> mqtt_;
    // Replaced connections, closed once the modules on them have gone.
    std::vector<std::shared_ptr<publish::MqttSession>> retiring_;
    std::optional<MqttConfig> mqttConfig_;
    // Between a reload's start and its modules all running.
    bool reloading_ = false;
    std::unique_ptr<WebFront> web_;
    std::optional<QString> webListen_;
    WebAccess webAccess_;
    QString webProblem_;
};
