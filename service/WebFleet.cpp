#include "service/WebFleet.h"

#include "service/Fleet.h"

namespace {
ModuleView viewOf(const ModuleRunner& runner) {
    const ModuleMonitor& monitor = runner.monitor();
    const ModuleConfig& module = runner.module();
    return {module.node,
            module.alias,
            module.address,
            runner.reachable(),
            runner.linkSince(),
            &monitor.last(),
            monitor.alarmsStarted() ? &monitor.alarms() : nullptr};
}
} // namespace

void WebFleet::forEach(const std::function<void(const ModuleView&)>& visit) const {
    fleet_.forEach([&visit](const ModuleRunner& runner) { visit(viewOf(runner)); });
}

std::optional<ModuleView> WebFleet::find(const QString& node) const {
    const ModuleRunner* runner = fleet_.module(node);
    if (!runner)
        return std::nullopt;
    return viewOf(*runner);
}

void WebFleet::onTransition(TransitionHook hook) {
    fleet_.onTransition(std::move(hook));
}
