/*
 * Keeps modules in a map by node and hands each out as a view built on the spot. A view points at
 * the entry's own snapshot, so it must not outlive that entry. Acknowledging passes on to the
 * entry's alarm engine; an unknown node or an entry without an engine acknowledges nothing.
 */
#pragma once

#include "web/FleetView.h"

#include <map>

// A fleet of made-up modules the test sets as it likes; each read of the whole fleet
// can move every value, as a fleet measuring fast would.
class FakeFleet final : public FleetView {
public:
    struct Entry {
        QString alias;
        QString address;
        bool reachable = true;
        Snapshot last;
        AlarmEngine* alarms = nullptr;
        HistoryQuery history = {};
    };

    void forEach(const std::function<void(const ModuleView&)>& visit) const override {
        for (auto& [node, e] : entries) {
            // Values run from 100 to 599 and wrap: the first one written is 101, the 500th 100.
            // find() leaves them as they are.
            if (drifting)
                for (qint16& value : e.last.deviceValue)
                    value = qint16(100 + (++reads % 500));
            visit(view(node, e));
        }
    }
    std::optional<ModuleView> find(const QString& node) const override {
        const auto it = entries.find(node);
        if (it == entries.end())
            return std::nullopt;
        return view(node, it->second);
    }
    void onTransition(TransitionHook hook) override { transitionHook = std::move(hook); }

    bool acknowledge(const QString& node, quint64 id) override {
        const auto it = entries.find(node);
        return it != entries.end() && it->second.alarms && it->second.alarms->acknowledge(id);
    }
    int acknowledgeAll() override {
        int count = 0;
        for (auto& [node, e] : entries)
            count += e.alarms ? e.alarms->acknowledgeAll() : 0;
        return count;
    }

    // Mutable since forEach() is const yet rewrites the snapshots.
    mutable std::map<QString, Entry> entries;
    bool drifting = false;
    TransitionHook transitionHook;

private:
    static ModuleView view(const QString& node, const Entry& e) {
        return {node, e.alias, e.address, e.reachable, {}, &e.last, e.alarms, e.history};
    }
    mutable int reads = 0;
};
