#include "service/Fleet.h"

#include "core/DayCount.h"
#include "publish/modbus/ModbusAdapter.h"
#include "service/Journal.h"

namespace {
// What every module shares: a change of any restarts them all.
bool sameShared(const ServiceConfig& a, const ServiceConfig& b) {
    return static_cast<const SharedConfig&>(a) == static_cast<const SharedConfig&>(b);
}
} // namespace

Fleet::Fleet(const Journal& journal, const AlarmClock& clock, QObject* parent)
    : QObject(parent), journal_(journal), clock_(clock) {
    timer_.setInterval(TickMs);
    connect(&timer_, &QTimer::timeout, this, &Fleet::tick);
}

Fleet::~Fleet() {
    stopAll();
}

void Fleet::apply(const ServiceConfig& config, std::shared_ptr<publish::MetricsRegistry> metrics,
                  std::shared_ptr<publish::MqttSession> mqtt) {
    const bool restartAll =
        !config_ || !sameShared(*config_, config) || metrics != metrics_ || mqtt != mqtt_;
    auto next = std::make_shared<const ServiceConfig>(config);

    for (auto it = modules_.begin(); it != modules_.end();) {
        const ModuleConfig* wanted = next->module(it->first);
        if (wanted && *wanted == it->second->module() && !restartAll) {
            ++it;
            continue;
        }
        journal_.info(it->first + (wanted ? QStringLiteral(": restarted with its new settings")
                                          : QStringLiteral(": removed")));
        it->second->stop();
        forget(*it->second);
        it = modules_.erase(it);
    }
    config_ = next;
    if (restartAll)
        applyModbus(*config_);
    // One listing of the folder for the fleet, on the retention's own thread.
    if (!retention_ || retention_->folder() != config_->historyDir ||
        retention_->compresses() != config_->historyCompress)
        // The journal takes lines from any thread.
        retention_ = std::make_unique<history::FolderRetention>(
            config_->historyDir, config_->historyCompress, history::FolderRetention::StepHook{},
            [this](const QString& series, int files, int keepDays) {
                journal_.info(series + QStringLiteral(": ") +
                              daycount::expiredLine(files, keepDays));
            });
    metrics_ = std::move(metrics);
    mqtt_ = std::move(mqtt);
    for (const ModuleConfig& module : config_->modules) {
        if (modules_.count(module.node))
            continue;
        const FleetShared shared{journal_, clock_,        config_,         metrics_,
                                 mqtt_,    modbus_.get(), retention_.get()};
        journal_.info(QStringLiteral("%1: watching %2").arg(module.node, module.address));
        // Each runner tells when its module becomes reachable or stops being so.
        modules_.emplace(module.node,
                         std::make_unique<ModuleRunner>(module, shared, [this](bool reachable) {
                             reachable_ += reachable ? 1 : -1;
                         }));
    }
    lastReachable_ = -1;
}

void Fleet::stopAll() {
    timer_.stop();
    // "END" to all first, so none waits for another's publishers to close.
    for (auto& [node, runner] : modules_)
        runner->stop();
    modules_.clear();
    reachable_ = 0;
    // The day files closed now, to the disk in one call rather than one each.
    if (retention_)
        retention_->syncAll();
}

void Fleet::applyModbus(const ServiceConfig& config) {
    if (config.modbus == modbusConfig_ && (modbus_ || !config.modbus))
        return; // its clients keep their connections
    modbus_.reset();
    modbusConfig_ = config.modbus;
    modbusProblem_.clear();
    if (!config.modbus)
        return;
    publish::ModbusSettings settings;
    settings.listen = config.modbus->listen;
    settings.allow = config.modbus->allow;
    settings.idleSeconds = config.modbus->idleSeconds;
    // From the listener's thread: the journal writes each line in one call.
    const Journal& journal = journal_;
    auto listener = publish::makeModbusListener(
        settings, [&journal](const QString& line) { journal.warning(line); });
    if (!listener->start()) {
        modbusProblem_ = listener->error();
        journal_.error(modbusProblem_);
        return;
    }
    journal_.info(QStringLiteral("Modbus TCP: listening on ") + settings.listen);
    modbus_ = std::move(listener);
}

void Fleet::forget(const ModuleRunner& runner) {
    if (runner.reachable())
        --reachable_;
}

void Fleet::tick() {
    clock_.hold();
    for (auto& [node, runner] : modules_)
        runner->tick();
    clock_.release();
    if (reachable_ != lastReachable_) {
        lastReachable_ = reachable_;
        emit reachableChanged(reachable_, size());
    }
}

ModuleRunner* Fleet::module(const QString& node) {
    const auto it = modules_.find(node);
    return it == modules_.end() ? nullptr : it->second.get();
}

QStringList Fleet::listenerProblems() const {
    if (modbusProblem_.isEmpty())
        return {};
    return {modbusProblem_};
}
