#pragma once

#include "core/EventLog.h"
#include "core/ModuleState.h"

#include <QtGlobal>
#ifdef Q_OS_WIN
#include "link/QtWinsock.h"
#else
#include "link/PosixWinsock.h"
#endif

// What lives for the whole run: the module state, the main window's variables, the
// event log and the socket to the module. Main makes it and hands it to the window
// by reference, so the window holds widgets and wiring only.
struct Session {
    // The platform's own sockets; Windows keeps the QTcpSocket layer until its
    // Winsock2 twin of PosixWinsock is written.
#ifdef Q_OS_WIN
    using ModuleSocket = QtWinsock;
#else
    using ModuleSocket = PosixWinsock;
#endif

    ModuleState state;
    MainFormVars form;
    EventLog log{state};
    ModuleSocket socket;
};
