/*
 * Runs the service from its configuration file. start and reload both load it, check it and the
 * open-file limit, then apply metrics, fleet and web console in that order; the fleet needs to
 * know by then whether the scrape endpoint is up. A replaced MQTT session waits in retiring_ until
 * the fleet signals that the old modules have left, and the handler of that signal then starts the
 * current one. Listener problems are kept as texts and joined into the status line.
 */
#include "service/Daemon.h"

#include "core/GiveBack.h"
#include "core/LocalClock.h"
#include "publish/metrics/MetricsExposer.h"
#include "publish/metrics/MetricsRegistry.h"
#include "publish/mqtt/MqttSession.h"
#include "service/FdLimit.h"
#include "service/FleetMqtt.h"
#include "service/StateFolder.h"

#include <QCoreApplication>

Daemon::Daemon(QString configPath, Journal& journal, QObject* parent)
    : QObject(parent), configPath_(std::move(configPath)), journal_(journal),
      fleet_(journal, clock_), registry_(std::make_shared<publish::MetricsRegistry>()) {
    // The lambda captures this, which is why the destructor has to take the source away again.
    localclock::setSource([this] { return clock_.now(); });
    connect(&fleet_, &Fleet::reachableChanged, this,
            [this](int reachable, int total) { updateStatus(reachable, total); });
    // The modules that went have left the old broker connection: it says offline
    // before the new one connects, under the same client id.
    connect(&fleet_, &Fleet::left, this, [this] {
        retiring_.clear();
        if (mqtt_)
            mqtt_->start();
    });
    connect(&fleet_, &Fleet::applied, this, [this] {
        // What the modules that went had used goes back to the system, not only to
        // the allocator's free lists.
        memory::giveBack();
        // Only reload sets the flag, so the line is logged once per reload and not for the first
        // start.
        if (reloading_) {
            reloading_ = false;
            journal_.info(QStringLiteral("reloaded: %1 modules").arg(fleet_.size()));
        }
    });
}

Daemon::~Daemon() {
    // The web console was built on a reference to fleet_, so it goes before the fleet is stopped.
    web_.reset();
    fleet_.stopAll();
    localclock::setSource({});
}

void Daemon::logProblems(const ConfigLoad& load) const {
    for (const QString& line : load.report(configPath_)) {
        // The priority is read from the text of the line: without ": error: " in it, a line is
        // logged as a warning. A change to the wording of the report would change the priority
        // too.
        if (line.contains(QLatin1String(": error: ")))
            journal_.error(line);
        else
            journal_.warning(line);
    }
}

void Daemon::updateStatus(int reachable, int total) {
    QStringList parts{QStringLiteral("%1 of %2 modules reachable").arg(reachable).arg(total)};
    if (!metricsProblem_.isEmpty())
        parts << metricsProblem_;
    if (!webProblem_.isEmpty())
        parts << webProblem_;
    parts << fleet_.listenerProblems();
    notify_.status(parts.join(QStringLiteral("; ")));
}

void Daemon::applyMetrics(const ServiceConfig& config) {
    // The same address as the one being served leaves the endpoint and its registry alone, so the
    // series collected so far stay.
    if (config.prometheusListen == metricsListen_)
        return;
    exposer_.reset();
    metricsListen_.reset();
    metricsProblem_.clear();
    if (!config.prometheusListen)
        return;
    // A fresh registry: the old one's series go with the modules restarted now.
    registry_ = std::make_shared<publish::MetricsRegistry>();
    auto exposer = std::make_unique<publish::MetricsExposer>(registry_);
    publish::MetricsSettings settings;
    settings.listen = *config.prometheusListen;
    if (!exposer->start(settings)) {
        // The error names its adapter already. A reload tries the address again.
        metricsProblem_ = exposer->error();
        journal_.error(metricsProblem_);
        return;
    }
    journal_.info(QStringLiteral("Prometheus: serving /metrics on ") + settings.listen);
    exposer_ = std::move(exposer);
    // Remembered only after a successful start. After a failure metricsListen_ stays empty, so the
    // comparison at the top differs on the next reload and the address is tried again.
    metricsListen_ = config.prometheusListen;
}

void Daemon::applyWeb(const ServiceConfig& config) {
    if (config.webListen == webListen_ && config.webAccess == webAccess_ &&
        (web_ || !webProblem_.isEmpty())) {
        // Its users may have changed all the same.
        if (web_)
            web_->reloadUsers();
        return;
    }
    // A changed address or access setting replaces the whole console; it is not altered in place.
    web_.reset();
    webListen_ = config.webListen;
    webAccess_ = config.webAccess;
    webProblem_.clear();
    if (!config.webListen)
        return;
    auto web =
        std::make_unique<WebFront>(fleet_, [this](Journal::Priority priority, const QString& line) {
            journal_.write(priority, line);
        });
    // start returns the problem as text, and an empty text means it is serving.
    webProblem_ = web->start(*config.webListen, config.webAccess);
    if (!webProblem_.isEmpty()) {
        // A reload tries the address again.
        webListen_.reset();
        journal_.error(webProblem_);
        return;
    }
    const bool tls = !config.webAccess.tlsCert.isEmpty();
    journal_.info(
        QStringLiteral("web console: serving %1://%2/")
            .arg(tls ? QStringLiteral("https") : QStringLiteral("http"), *config.webListen));
    if (config.webAccess.usersFile.isEmpty())
        journal_.info(QStringLiteral("web console: no users_file, so nobody can log in to "
                                     "acknowledge alarms"));
    web_ = std::move(web);
}

// Returns the session to retire. Null means that the section did not change or that there was no
// session before, and in both cases the caller has nothing to keep.
std::shared_ptr<publish::MqttSession> Daemon::applyMqtt(const ServiceConfig& config) {
    if (config.mqtt == mqttConfig_)
        return nullptr;
    std::shared_ptr<publish::MqttSession> old = std::move(mqtt_);
    mqtt_.reset();
    mqttConfig_ = config.mqtt;
    if (!config.mqtt)
        return old;
    const publish::MqttSettings connection = fleetConnection(config.mqtt->settings);
    // Only created here, not started: the Fleet::left handler starts it after the old sessions
    // have been released.
    mqtt_ = std::make_shared<publish::MqttSession>(connection, config.mqtt->password,
                                                   fleetStatusTopic(connection));
    connect(mqtt_.get(), &publish::MqttSession::logLine, this,
            [this](const QString& line) { journal_.info(line); });
    return old;
}

void Daemon::applyFleet(const ServiceConfig& config) {
    // Kept until the modules on it have gone (Fleet::left).
    if (std::shared_ptr<publish::MqttSession> old = applyMqtt(config))
        retiring_.push_back(std::move(old));
    statefolder::makeHistoryFolder(config.historyDir);
    // Without a running endpoint the modules get a null registry, and without an MQTT section a
    // null session.
    fleet_.apply(config, exposer_ ? registry_ : nullptr, mqtt_);
}

bool Daemon::start() {
    const long limit = fdlimit::raiseToHard();
    const ConfigLoad load = loadConfig(configPath_);
    logProblems(load);
    if (!load.ok()) {
        journal_.error(QStringLiteral("zavd not started: %1 does not validate").arg(configPath_));
        return false;
    }
    // Compared before anything is applied, so a fleet that is too large is refused as a whole
    // instead of running out of descriptors halfway. With a limit of 1024, a need of 1024 passes
    // and 1025 does not.
    const long needed = fdlimit::neededFor(load.config);
    if (needed > limit) {
        journal_.error(
            QStringLiteral("zavd not started: the fleet needs %1 open files, the limit is %2 "
                           "(LimitNOFILE=)")
                .arg(needed)
                .arg(limit));
        return false;
    }
    applyMetrics(load.config);
    applyFleet(load.config);
    // Nothing runs yet that could wait for it.
    fleet_.settle();
    applyWeb(load.config);
    fleet_.start();
    journal_.info(
        QStringLiteral("zavd started: %1 modules from %2").arg(fleet_.size()).arg(configPath_));
    // No module has been polled long enough to count, so the status begins at 0; the
    // reachableChanged signal brings later counts.
    updateStatus(0, fleet_.size());
    // Comes last, so the returns above never report a service as ready.
    notify_.ready();
    return true;
}

void Daemon::reload() {
    journal_.info(QStringLiteral("reloading ") + configPath_);
    const ConfigLoad load = loadConfig(configPath_);
    logProblems(load);
    if (!load.ok()) {
        journal_.error(
            QStringLiteral("reload refused: %1 does not validate; %2 modules keep running")
                .arg(configPath_)
                .arg(fleet_.size()));
        return;
    }
    // This and the validation above return before the first apply call, which is what leaves the
    // running modules, listeners and sessions as they are.
    if (fdlimit::neededFor(load.config) > fdlimit::hardLimit()) {
        journal_.error(
            QStringLiteral("reload refused: the fleet needs %1 open files, the limit is %2")
                .arg(fdlimit::neededFor(load.config))
                .arg(fdlimit::hardLimit()));
        return;
    }
    applyMetrics(load.config);
    // The modules restart over the next passes of the event loop; "reloaded" follows.
    reloading_ = true;
    applyFleet(load.config);
    applyWeb(load.config);
}

void Daemon::shutdown() {
    notify_.stopping();
    // The modules stop while the MQTT session and the exposer they were given still exist; those
    // are released afterwards.
    fleet_.stopAll();
    // One goodbye for the fleet: the modules' statuses went with them, now the service's.
    retiring_.clear();
    mqtt_.reset();
    exposer_.reset();
    web_.reset();
    journal_.info(QStringLiteral("zavd stopped"));
    QCoreApplication::exit(0);
}
