#pragma once

#include "app/LinkPresenter.h"
#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "link/Link.h"
#include "support/EventLogTexts.h"
#include "support/FakeLinkHost.h"
#include "support/FakeSurface.h"
#include "support/FakeWinsock.h"

#include <QFile>
#include <QTemporaryDir>

// A link on a fake socket and window (the window's presenter writing its captions),
// its state as the main window's load leaves it, and an event log in a folder of its own.
struct LinkRig {
    QTemporaryDir folder;
    ModuleState state;
    MainFormVars form;
    EventLog log{state};
    FakeWinsock socket;
    FakeSurface surface;
    LinkPresenter presenter{surface};
    FakeLinkHost host;
    Link link{state, form, log, socket, surface, host};

    LinkRig() {
        host.shown = &presenter;
        state.ModuleIndex = 1;
        state.ModuleIP = QStringLiteral("127.0.0.66");
        state.ModuleAlias = QStringLiteral("Kessel");
        state.OperationMode = ModuleState::ModeReadSettings;
        state.ConnectRequest = 1;
        state.LinkEnabled = 1;
        state.CyclePauseLimit = 8;
        state.LogFilePath = folder.filePath(QStringLiteral("Log.txt"));
        form.SetupDone = 1;
        form.HideDone = 1;
        state.LastRelay1State = 1;
        state.LastRelay2State = 0;
    }

    // A connection that stands and has been shown, in the given mode, nothing pending.
    void standing(quint8 mode) {
        socket.socketState = Winsock::Connected;
        form.LastSocketState = Winsock::Connected;
        state.OperationMode = mode;
        state.ConnectRequest = 0;
    }

    void ticks(int count) {
        for (int i = 0; i < count; ++i)
            link.Tick();
    }

    // The texts of the event log's lines, without date and time.
    QStringList eventLog() const { return eventLogTexts(state.LogFilePath); }
};
