#pragma once

// What the emulator's process needs of its system before it starts listening.
namespace simprocess {

// Started with a standard descriptor closed, the first socket would take its number:
// the console would read a client and the traffic lines would go to one. Opens the
// null device in each such place.
void keepStandardDescriptors();

// Raises the soft limit of open files to the hard limit; returns the limit now, or -1
// where there is none to keep to.
long raiseDescriptorLimit();

} // namespace simprocess
