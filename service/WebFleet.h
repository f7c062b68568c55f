/*
 * Adapts the fleet to the interface the web console uses, holding no module state of its own.
 */
#pragma once

#include "web/FleetView.h"

class Fleet;

// The web console's view of the running fleet.
class WebFleet final : public FleetView {
public:
    explicit WebFleet(Fleet& fleet) : fleet_(fleet) {}

    void forEach(const std::function<void(const ModuleView&)>& visit) const override;
    std::optional<ModuleView> find(const QString& node) const override;
    void onTransition(TransitionHook hook) override;
    bool acknowledge(const QString& node, quint64 id) override;
    int acknowledgeAll() override;

private:
    // Not owned: the fleet must outlive this object.
    Fleet& fleet_;
};
