#include "SimSeed.h"

#include "FaultSwitches.h"
#include "SimModule.h"
#include "SimOptions.h"

#include <cmath>

namespace simseed {

quint32 member(quint32 base, int index) {
    // Steps of the golden ratio reach every 32-bit value before any repeats.
    return base + quint32(index) * 0x9e3779b9u;
}

double roomOffset(int index) {
    if (index == 0) {
        return 0.0;
    }
    // The golden ratio's fractions spread any number of modules evenly.
    const double fraction = std::fmod(index * 0.6180339887498949, 1.0);
    return fraction * 6.0 - 3.0;
}

void apply(SimTargets& targets) {
    const quint32 own = member(targets.seed, targets.index);
    targets.module.setSeed(own);
    targets.faults.setSeed(own ^ 0x5eedu);
    targets.module.setRoomOffset(roomOffset(targets.index));
}

} // namespace simseed
