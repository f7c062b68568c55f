#include "service/ModuleSocket.h"

// The system's own sockets where the link has a native layer, Qt's elsewhere.
#if !defined(_WIN32) && __has_include("link/PosixWinsock.h")
#include "link/PosixWinsock.h"
using ModuleSocketLayer = PosixWinsock;
#else
#include "link/QtWinsock.h"
using ModuleSocketLayer = QtWinsock;
#endif

std::unique_ptr<Winsock> makeModuleSocket() {
    return std::make_unique<ModuleSocketLayer>();
}
