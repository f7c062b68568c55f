// The Windows build of ProcessSetup.cpp. A process without a console or with its
// standard handles closed gets no socket in their place, so there is nothing to keep;
// sockets are not files there and have no per-process limit to raise.
#include "ProcessSetup.h"

namespace simprocess {

void keepStandardDescriptors() {}

long raiseDescriptorLimit() {
    return -1;
}

} // namespace simprocess
