#pragma once

#include "link/LinkEvents.h"
#include "link/LinkSnapshot.h"

#include <QObject>
#include <QString>

class EventLog;
class LinkHost;
class ScreenLog;
class Winsock;
struct MainFormVars;
struct ModuleState;

// The device link: connection manager, poll sequencer and response handler. It tells
// its host what happens (LinkEvents) and writes the on-screen traffic log.
// The window's 500 ms timer calls Tick(); tests call it directly.
class Link {
public:
    static constexpr quint16 ModulePort = 50013;
    // Ticks (of 500 ms) the link waits for the module before it rebuilds the link.
    static constexpr int StallTicks = 20;

    Link(ModuleState& state, MainFormVars& form, const EventLog& log, Winsock& socket,
         ScreenLog& screen, LinkHost& host);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Opens a closed socket while the link is in use; closes it in any other state.
    void connect();
    // Sends the trimmed TxCommand when connected and not blank.
    void TX_Data();
    // The socket's error event.
    void WinsockError(int number, const QString& description);
    // The link-state event, run by the tick when the socket's state changed.
    void ShowLinkState();
    // The main loop, every 500 ms.
    void Tick();
    // The data-arrival event: one read is one reply.
    void DataArrival();

    int socketState() const;
    void closeSocket();

    // Cycles, losses and reconnections so far, as every snapshot carries them.
    const LinkCounts& counts() const { return counts_; }

private:
    // A request of a running sequence (tick or reply handler): sent, then awaited.
    void sendSequenceRequest(const QString& request);
    // One of the fixed requests: its text is made once, not at every request.
    void sendSequenceRequest(QLatin1StringView request);
    // The steps of the tick, in its order.
    void firstTickActions();
    void connectOnRequest();
    void startOnRequest();
    void superviseReconnect();
    void countCyclePause();
    // Stall supervision, one step of every tick.
    void superviseStall();
    void stopWaiting();

    // The reply blocks of the four modes.
    void standardReply(const QString& reply);
    void readSettingsReply(const QString& reply);
    void writeSettingsReply(const QString& reply);
    void ipChangeReply(const QString& reply);
    void finishIPChange();
    // Counts a loss by its cause and tells the host.
    void lose(LinkEvents::LossCause cause);

    ModuleState& state_;
    MainFormVars& form_;
    const EventLog& log_;
    Winsock& socket_;
    ScreenLog& screen_;
    LinkHost& host_;
    LinkCounts counts_;

    // Receiver of the socket's events: disconnects them when the link goes.
    QObject events_;

    // Stall supervision: set while the link waits for the module's next reply.
    bool awaitingReply_ = false;
    int waitedTicks_ = 0;
    // "END" went out on the current connection: a close by the module is expected.
    bool endSent_ = false;
};
