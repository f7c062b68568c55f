#pragma once

#include "web/FleetView.h"

class Fleet;

// The web console's view of the running fleet.
class WebFleet final : public FleetView {
public:
    explicit WebFleet(const Fleet& fleet) : fleet_(fleet) {}

    void forEach(const std::function<void(const ModuleView&)>& visit) const override;
    std::optional<ModuleView> find(const QString& node) const override;

private:
    const Fleet& fleet_;
};
