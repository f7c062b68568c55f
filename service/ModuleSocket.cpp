#include "service/ModuleSocket.h"

#ifdef _WIN32
#include "link/QtWinsock.h"
#else
#include "link/PosixWinsock.h"
#endif

std::unique_ptr<Winsock> makeModuleSocket() {
#ifdef _WIN32
    return std::make_unique<QtWinsock>();
#else
    // The system's own sockets: no QTcpSocket per module.
    return std::make_unique<PosixWinsock>();
#endif
}
