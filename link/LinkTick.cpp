// The poll sequencer: the 500 ms tick acts on the flags the other handlers raise.
#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "core/Numbers.h"
#include "core/ScreenLog.h"
#include "link/Link.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "link/Winsock.h"

namespace {
constexpr int LoggerlistLimit = 1000;
constexpr quint8 ReconnectAfter = 4;
} // namespace

void Link::Tick() {
    log_.trap(QStringLiteral("Timer Sub"), [&] {
        firstTickActions();
        host_.ticked(state_.ReconnectCounter, state_.OperationMode);

        // Requests raised by this tick's later steps are carried out by the next tick.
        connectOnRequest();
        startOnRequest();
        superviseReconnect();
        countCyclePause();

        if (screen_.logLineCount() >= LoggerlistLimit)
            screen_.clearLog();

        superviseStall();

        if (socketState() != form_.LastSocketState)
            ShowLinkState();

        host_.exportTick();
    });
}

// The options dialog of a first start, and starting hidden in the tray.
void Link::firstTickActions() {
    if (form_.SetupDone == 0) {
        host_.showOptionsDialog();
        form_.SetupDone = 1;
    }
    if (form_.HideDone == 0) {
        if (state_.StartHidden == 1)
            host_.hideMainWindow();
        form_.HideDone = 1;
    }
}

void Link::connectOnRequest() {
    if (state_.ConnectRequest != 1)
        return;
    state_.ConnectRequest = 0;
    const bool stillOpen = socketState() != Winsock::Closed;
    connect();
    // connect only closes a link that is still open (a dialog's OK or Cancel before
    // the module has hung up after "END"); nothing else would reopen it, so the next
    // tick asks again and opens it.
    if (stillOpen && state_.LinkEnabled == 1)
        state_.ConnectRequest = 1;
}

// The flag is used up even when the request cannot go out.
void Link::startOnRequest() {
    if (state_.StartSequence != 1)
        return;
    state_.StartSequence = 0;
    if (const auto request = protocol::firstRequest(state_))
        sendSequenceRequest(*request);
}

// After a socket error or an IP change the link is rebuilt in "read settings" mode,
// counted only while the link is in use.
void Link::superviseReconnect() {
    if (state_.LinkEnabled != 1 || state_.ReconnectCounter == 0)
        return;
    state_.ReconnectCounter = num::addByte(state_.ReconnectCounter, 1);
    if (state_.ReconnectCounter <= ReconnectAfter)
        return;
    screen_.addLogLine(QStringLiteral("Reconnecting"));
    ++counts_.reconnects;
    handBackLink(state_, ModuleState::ModeReadSettings);
    state_.ReconnectCounter = 0;
}

// The pause after a measuring cycle, counted whether or not the link is in use; when
// it ends the next cycle starts with the link in use again.
void Link::countCyclePause() {
    if (state_.CyclePauseCounter == 0)
        return;
    state_.CyclePauseCounter = num::addByte(state_.CyclePauseCounter, 1);
    if (state_.CyclePauseCounter <= state_.CyclePauseLimit)
        return;
    screen_.addLogLine(QStringLiteral("NewComSeq"));
    state_.StartSequence = 1;
    state_.LinkEnabled = 1;
    state_.CyclePauseCounter = 0;
}

// A reply that never comes, a "NAK", an unreadable reply or a module that never
// says "ZAV1" would otherwise stop monitoring for good while the window still shows
// the old values as current. After StallTicks ticks of waiting on a standing,
// enabled link it is rebuilt as after a socket error.
void Link::superviseStall() {
    if (!awaitingReply_ || socketState() != Winsock::Connected || state_.LinkEnabled != 1)
        return;
    if (++waitedTicks_ < StallTicks)
        return;
    const QString text = QStringLiteral("No reply from ZAV");
    screen_.addLogLine(text);
    log_.WriteLog(text);
    closeSocket();
    stopWaiting();
    host_.ClearDisplay();
    state_.ReconnectCounter = 1;
    lose(LinkEvents::LossCause::Stall);
}
