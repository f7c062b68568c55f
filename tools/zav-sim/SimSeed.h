#pragma once

#include <QtGlobal>

struct SimTargets;

// Seeds of the modules of one emulator: the first module runs on the seed given,
// every further one on its own derived from it and its place, so that no two modules
// of a fleet drift or fail alike.
namespace simseed {

quint32 member(quint32 base, int index);

// The settling offset (Celsius) of module index: 0 for the first, then spread over
// -3..3 so that modules read differently from their first reply on.
double roomOffset(int index);

// Seeds the targets' module and fault switches from their seed and index, and moves
// a further module's room.
void apply(SimTargets& targets);

} // namespace simseed
