/*
 * Lets the web console read the fleet and acknowledge alarms. Reads turn a runner into a
 * ModuleView on each call; acknowledgements look the runner up by node and go to its monitor's
 * alarm engine.
 */
#include "service/WebFleet.h"

#include "service/Fleet.h"

namespace {
// The view holds pointers to the monitor's last data and alarms, so it must not be kept beyond the
// runner. The alarms pointer is null until they have started.
ModuleView viewOf(const ModuleRunner& runner) {
    const ModuleMonitor& monitor = runner.monitor();
    const ModuleConfig& module = runner.module();
    const HistoryStore& store = runner.history().store();
    HistoryQuery history;
    history.folder = store.folder();
    history.moduleIndex = store.moduleIndex();
    history.zone = store.zone();
    history.namePrefix = store.namePrefix();
    return {module.node,
            module.alias,
            module.address,
            runner.reachable(),
            runner.linkSince(),
            &monitor.last(),
            monitor.alarmsStarted() ? &monitor.alarms() : nullptr,
            history};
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

// The module's own engine: its transition reaches the log and the MQTT event topic as
// an acknowledgement from anywhere else does.
bool WebFleet::acknowledge(const QString& node, quint64 id) {
    // False for an unknown node, and for a module whose alarms have not started.
    ModuleRunner* runner = fleet_.module(node);
    return runner && runner->monitor().alarmsStarted() &&
           runner->monitor().alarms().acknowledge(id);
}

int WebFleet::acknowledgeAll() {
    int count = 0;
    // The visitor takes const runners, so it only gathers names. Each is looked up again for a
    // runner that can be changed, and one no longer found is skipped.
    QStringList nodes;
    fleet_.forEach([&nodes](const ModuleRunner& runner) { nodes << runner.module().node; });
    for (const QString& node : nodes) {
        ModuleRunner* runner = fleet_.module(node);
        if (runner && runner->monitor().alarmsStarted())
            count += runner->monitor().alarms().acknowledgeAll();
    }
    return count;
}
