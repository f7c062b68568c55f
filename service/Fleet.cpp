#include "service/Fleet.h"

#include "core/DayCount.h"
#include "publish/modbus/ModbusAdapter.h"
#include "service/Journal.h"

#include <QElapsedTimer>
#include <limits>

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
    // A pass of the event loop each: the ticks and the sockets' events come between.
    steps_.setInterval(0);
    connect(&steps_, &QTimer::timeout, this, [this] { step(StepBudgetMs); });
}

Fleet::~Fleet() {
    stopAll();
}

void Fleet::apply(const ServiceConfig& config, std::shared_ptr<publish::MetricsRegistry> metrics,
                  std::shared_ptr<publish::MqttSession> mqtt) {
    // What every module shares changes only once the modules of the old have gone.
    sharedDue_ = sharedDue_ || !config_ || !sameShared(*config_, config) || metrics != metrics_ ||
                 mqtt != mqtt_;
    // A running module's settings that the file still has are kept as the module holds
    // them: a second copy of its texts would stay for as long as it runs.
    ServiceConfig fresh = config;
    for (ModuleConfig& module : fresh.modules) {
        const auto running = modules_.find(module.node);
        if (running != modules_.end() && running->second->module() == module) {
            const int line = module.line;
            module = running->second->module();
            module.line = line;
        }
    }
    config_ = std::make_shared<const ServiceConfig>(std::move(fresh));
    metrics_ = std::move(metrics);
    mqtt_ = std::move(mqtt);
    // Looked up once per module: a search of the list each would be quadratic.
    wanted_.clear();
    wanted_.reserve(config_->modules.size());
    for (const ModuleConfig& module : config_->modules)
        wanted_.insert(module.node, &module);
    // Each runner is held against the configuration applied now: one a previous
    // apply() had not reached yet is judged by this one alone.
    leaving_.clear();
    for (const auto& [node, runner] : modules_) {
        if (!keeps(node, *runner))
            leaving_.push_back(node);
        // An untouched module would otherwise hold its generation, the whole file
        // read then, for as long as it runs: one more for each reload.
        else if (runner->shared().config != config_)
            runner->adopt(*wanted_.value(node), config_);
    }
    leftSent_ = false;
    nextStart_ = 0;
    applying_ = true;
    steps_.start();
}

bool Fleet::keeps(const QString& node, const ModuleRunner& runner) const {
    const ModuleConfig* wanted = wanted_.value(node);
    const FleetShared& made = runner.shared();
    return wanted && *wanted == runner.module() && made.metrics == metrics_ && made.mqtt == mqtt_ &&
           (made.config == config_ || sameShared(*made.config, *config_));
}

void Fleet::step(qint64 budgetMs) {
    QElapsedTimer spent;
    spent.start();
    auto more = [&] { return spent.elapsed() < budgetMs; };
    while (!leaving_.empty()) {
        const auto it = modules_.find(leaving_.front());
        leaving_.pop_front();
        if (it != modules_.end()) {
            journal_.info(it->first + (wanted_.contains(it->first)
                                           ? QStringLiteral(": restarted with its new settings")
                                           : QStringLiteral(": removed")));
            it->second->stop();
            forget(*it->second);
            modules_.erase(it);
            ticking_.clear();
        }
        if (!more())
            return;
    }
    if (!leftSent_) {
        leftSent_ = true;
        if (sharedDue_)
            applyShared();
        emit left();
        // Its receiver may have applied another configuration already.
        if (!leaving_.empty())
            return;
    }
    while (nextStart_ < config_->modules.size()) {
        const ModuleConfig& module = config_->modules.at(nextStart_++);
        if (modules_.count(module.node))
            continue;
        const FleetShared shared{journal_, clock_,        config_,          metrics_,
                                 mqtt_,    modbus_.get(), retention_.get(), &transitionHook_};
        journal_.info(QStringLiteral("%1: watching %2").arg(module.node, module.address));
        // Each runner tells when its module becomes reachable or stops being so.
        modules_.emplace(module.node,
                         std::make_unique<ModuleRunner>(module, shared, [this](bool reachable) {
                             reachable_ += reachable ? 1 : -1;
                         }));
        ticking_.clear();
        if (!more())
            return;
    }
    steps_.stop();
    applying_ = false;
    lastReachable_ = -1;
    emit applied();
}

void Fleet::settle() {
    while (applying_)
        step(std::numeric_limits<qint64>::max());
}

void Fleet::stopAll() {
    timer_.stop();
    steps_.stop();
    applying_ = false;
    leaving_.clear();
    // "END" to all first, so none waits for another's publishers to close.
    for (auto& [node, runner] : modules_)
        runner->stop();
    modules_.clear();
    ticking_.clear();
    reachable_ = 0;
    // The day files closed now, to the disk in one call rather than one each.
    if (retention_)
        retention_->syncAll();
}

// The modules that used the old listener and retention have gone, none of the new
// has started.
void Fleet::applyShared() {
    sharedDue_ = false;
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
    if (ticking_.size() != modules_.size()) {
        ticking_.clear();
        ticking_.reserve(modules_.size());
        for (const auto& [node, runner] : modules_)
            ticking_.push_back(runner.get());
    }
    for (ModuleRunner* runner : ticking_)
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

const ModuleRunner* Fleet::module(const QString& node) const {
    const auto it = modules_.find(node);
    return it == modules_.end() ? nullptr : it->second.get();
}

void Fleet::forEach(const std::function<void(const ModuleRunner&)>& visit) const {
    for (const auto& [node, runner] : modules_)
        visit(*runner);
}

QStringList Fleet::listenerProblems() const {
    if (modbusProblem_.isEmpty())
        return {};
    return {modbusProblem_};
}
