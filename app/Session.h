#pragma once

#include "core/EventLog.h"
#include "core/FilesFolder.h"
#include "core/ModuleState.h"
#include "link/PosixWinsock.h"

// What lives for the whole run: the module state, the main window's variables, the
// event log and the socket to the module. Main makes it and hands it to the window
// by reference, so the window holds widgets and wiring only.
struct Session {
    // The platform's own sockets (Winsock2 in the Windows build).
    using ModuleSocket = PosixWinsock;

    ModuleState state;
    MainFormVars form;
    EventLog log{state};
    ModuleSocket socket;
    // Decides whether the program's folder takes Log.txt and Value.ini.
    filesfolder::Writable folderWritable = filesfolder::canWriteIn;
};
