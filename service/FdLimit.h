#pragma once

struct ServiceConfig;

// Open files: a fleet needs several per module (its link, its history file) and some for
// what it shares (the broker connection, the Modbus listener and its clients).
namespace fdlimit {

// What the limits say where nothing bounds them.
inline constexpr long Unlimited = 1L << 30;

// Raises the soft limit to the hard one; returns the limit now in force.
long raiseToHard();
// The hard limit, the most raiseToHard() can give.
long hardLimit();
// What the configuration needs at most.
long neededFor(const ServiceConfig& config);

} // namespace fdlimit
