#pragma once

#include "core/Snapshot.h"

#include <QtGlobal>

struct ModuleState;

// What the link has seen since it started, for the publishers.
struct LinkCounts {
    quint64 cycles = 0;
    quint64 socketErrors = 0;
    quint64 stalls = 0;
    quint64 reconnects = 0;
};

// The module as its state holds it now, stamped with the current time
// (core/LocalClock.h).
Snapshot makeSnapshot(const ModuleState& state, Snapshot::Link link, const LinkCounts& counts);
