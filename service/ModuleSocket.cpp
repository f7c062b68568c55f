#include "service/ModuleSocket.h"

#include "link/PosixWinsock.h"
#ifdef __linux__
#include "link/EpollWatch.h"
#endif

namespace {
// On Linux all of a thread's modules share one epoll set, so the event loop polls one
// descriptor at each wake-up instead of every module's socket; the set goes with the
// last module's socket. Elsewhere each socket keeps its notifiers.
SocketWatchFactory moduleWatches() {
#ifdef __linux__
    thread_local std::weak_ptr<EpollHub> current;
    auto hub = current.lock();
    if (!hub) {
        hub = EpollHub::create();
        current = hub;
    }
    if (hub)
        return hub->factory();
#endif
    return makeNotifierWatch;
}
} // namespace

std::unique_ptr<Winsock> makeModuleSocket() {
    return std::make_unique<PosixWinsock>(SocketCalls::system(), moduleWatches());
}
