#include "service/Fleet.h"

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
    metrics_ = std::move(metrics);
    mqtt_ = std::move(mqtt);
    for (const ModuleConfig& module : config_->modules) {
        if (modules_.count(module.node))
            continue;
        const FleetShared shared{journal_, clock_, config_, metrics_, mqtt_};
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

const ModuleRunner* Fleet::module(const QString& node) const {
    const auto it = modules_.find(node);
    return it == modules_.end() ? nullptr : it->second.get();
}

void Fleet::forEach(const std::function<void(const ModuleRunner&)>& visit) const {
    for (const auto& [node, runner] : modules_)
        visit(*runner);
}

QStringList Fleet::listenerProblems() const {
    QStringList problems;
    for (const auto& [node, runner] : modules_)
        if (!runner->listenerProblem().isEmpty())
            problems << runner->listenerProblem();
    return problems;
}
