/*
 * Keeps one image per unit id behind a single mutex that each method holds for its whole run, so a
 * read never mixes two snapshots.
 */
#include "publish/modbus/ModbusUnits.h"

namespace publish {

void ModbusUnits::add(int unit) {
    const std::scoped_lock lock(mutex_);
    images_[unit] = ModbusImage{};
}

void ModbusUnits::remove(int unit) {
    const std::scoped_lock lock(mutex_);
    images_.erase(unit);
}

void ModbusUnits::take(int unit, const Snapshot& snapshot) {
    const std::scoped_lock lock(mutex_);
    const auto it = images_.find(unit);
    // A snapshot for a unit not added, or removed meanwhile, is ignored; indexing the map here
    // would bring the unit back.
    if (it != images_.end())
        it->second.take(snapshot);
}

bool ModbusUnits::read(int unit, const QDateTime& now, Registers& registers, Bits& bits) const {
    const std::scoped_lock lock(mutex_);
    const auto it = images_.find(unit);
    if (it == images_.end())
        return false;
    for (std::size_t i = 0; i < registers.size(); ++i)
        registers[i] = it->second.inputRegister(int(i), now);
    for (std::size_t i = 0; i < bits.size(); ++i)
        bits[i] = it->second.discreteInput(int(i)) ? 1 : 0;
    return true;
}

} // namespace publish
