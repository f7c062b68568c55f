/*
 * Drives the link logic through a rig with a fake socket, surface and host, so no network, window
 * or running timer is involved. A test puts the rig into a starting state, feeds replies or socket
 * states in, advances time by calling the tick itself, and then compares what was sent, logged,
 * captioned and counted. Time is therefore measured in ticks, and the exact tick on which
 * something happens is part of what is checked. Several tests look just before and just after a
 * limit, so a limit that is off by one fails. The tables of socket states, modes and stall cases
 * come as data rows, and each row starts from a fresh rig.
 */
#include "LinkRig.h"

#include <QTest>
#include <memory>

// The connection manager and the tick, driven by calling Tick() directly, and the
// recovery from a stalled link and from a module that hangs up by itself.
class TestLinkSequencer : public QObject {
    Q_OBJECT
private:
    // Replaced by init() before each test function and each data row, so counters, logs and socket
    // state do not carry over from one row to the next.
    std::unique_ptr<LinkRig> rig;

    // Hands the reply to the fake socket as received bytes. The handling runs inside this call, so
    // a test can check its effects straight afterwards without a tick.
    void deliver(const QString& reply) { rig->socket.deliver(reply.toLatin1()); }
    // The log is a list of strings, so contains() looks for a whole line equal to this text, not
    // for a part of a longer line.
    bool stalled() const { return rig->surface.log.contains(QStringLiteral("No reply from ZAV")); }

    // The stall handled as a socket error: closed, blanked, the reconnect count started.
    void verifyRebuilt() const {
        // A count of exactly 1 rules out both a missing report and one repeated on later ticks.
        QCOMPARE(rig->surface.log.count("No reply from ZAV"), 1);
        QCOMPARE(rig->eventLog().count("No reply from ZAV"), 1);
        QCOMPARE(rig->eventLog().last(), QStringLiteral("No reply from ZAV"));
        // The cast gives both sides of QCOMPARE the same type, which it needs to compile.
        QCOMPARE(rig->socket.socketState, int(Winsock::Closed));
        QCOMPARE(rig->host.count("ClearDisplay"), 1);
        // The count starts at 1, not 0. From here four ticks lead to "Reconnecting" and the fifth
        // connects.
        QCOMPARE(int(rig->state.ReconnectCounter), 1);
        // Holds only right after the stalling tick: that same tick also notices the closed socket
        // and logs the new state, after the stall message.
        QCOMPARE(rig->surface.log.last(), QStringLiteral("Connection: closed"));
    }

private slots:
    void init() { rig = std::make_unique<LinkRig>(); }
    void cleanup() { rig.reset(); }

    // One row for each socket state that matters to connect(). Only state 0 with the link in use
    // leads to an attempt. Any other state listed is closed first, and opening is left to a later
    // call.
    void connect_data() {
        QTest::addColumn<int>("socketState");
        QTest::addColumn<int>("linkEnabled");
        QTest::addColumn<QString>("lastLine"); // after "Verbinden" and "Adresse: ..."
        QTest::addColumn<bool>("attempt");

        QTest::newRow("closed: opens") << 0 << 1 << "Port: 50013" << true;
        // With an empty lastLine the log must end after the address line: neither an attempt nor a
        // close is made.
        QTest::newRow("closed, link not in use") << 0 << 0 << "" << false;
        QTest::newRow("connecting: closes") << 6 << 1 << "Verbindung schließen" << false;
        QTest::newRow("connected: closes") << 7 << 1 << "Verbindung schließen" << false;
        QTest::newRow("closed by module: closes") << 8 << 1 << "Verbindung schließen" << false;
        // The link is out of use here and the socket is closed all the same, so the socket state
        // is decided on before LinkEnabled.
        QTest::newRow("error: closes, even unused") << 9 << 0 << "Verbindung schließen" << false;
    }
    void connect() {
        QFETCH(int, socketState);
        QFETCH(int, linkEnabled);
        QFETCH(QString, lastLine);
        QFETCH(bool, attempt);
        rig->socket.socketState = socketState;
        rig->state.LinkEnabled = quint8(linkEnabled);
        rig->link.connect();

        // These two lines are expected in every row, so they are written before the socket state
        // is looked at.
        QStringList lines{"Verbinden", "Adresse: 127.0.0.66"};
        if (!lastLine.isEmpty())
            lines << lastLine;
        QCOMPARE(rig->surface.log, lines);
        QCOMPARE(rig->socket.connectedHosts, attempt ? QStringList{"127.0.0.66"} : QStringList{});
        // Port 0 is the untouched value of the fake socket, which shows that no port was set when
        // no attempt is made.
        QCOMPARE(rig->socket.port, attempt ? quint16(50013) : quint16(0));
        // Covers the link that is out of use as well: state 0 gives no close, state 9 gives one.
        QCOMPARE(rig->socket.closeCount, socketState != 0 ? 1 : 0);
        QCOMPARE(rig->surface.caption(Ctl::lblIP), attempt ? "127.0.0.66" : "");
        QCOMPARE(rig->surface.caption(Ctl::lblalias), attempt ? "Kessel" : "");
    }

    // The socket raises an error from within its connect call. The trap has to report it to both
    // the log and the event log, and what follows the call must not run.
    void connectTrap() {
        rig->socket.connectFailure = RuntimeError{5, "Invalid procedure call or argument"};
        rig->link.connect();
        // The "Port:" line of a successful attempt is absent, because the error leaves connect()
        // before that line is written.
        QCOMPARE(rig->surface.log, (QStringList{"Verbinden", "Adresse: 127.0.0.66",
                                                "[5] Invalid procedure call or argument"}));
        QCOMPARE(rig->eventLog(),
                 (QStringList{"connect Sub", "[5] Invalid procedure call or argument"}));
        QCOMPARE(rig->surface.caption(Ctl::lblIP), QString());
        // A trapped error in connect() does not start the reconnect count, unlike an error event
        // raised by the socket.
        QCOMPARE(int(rig->state.ReconnectCounter), 0);
    }

    // A command goes out only in state 7 and only if something is left after trimming. Blanks at
    // the ends are cut and inner ones stay, so " GET SWT " is sent as "GET SWT".
    void txData_data() {
        QTest::addColumn<int>("socketState");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("sent"); // "" when nothing goes out

        QTest::newRow("connected, between blanks") << 7 << "  GETSWT100000  "
                                                   << "GETSWT100000";
        QTest::newRow("inner blanks kept") << 7 << " GET SWT "
                                           << "GET SWT";
        QTest::newRow("connecting") << 6 << "GETSWT100000"
                                    << "";
        QTest::newRow("closed by module") << 8 << "GETSWT100000"
                                          << "";
        QTest::newRow("closed") << 0 << "END"
                                << "";
        QTest::newRow("blank") << 7 << "    "
                               << "";
        QTest::newRow("empty") << 7 << ""
                               << "";
    }
    void txData() {
        QFETCH(int, socketState);
        QFETCH(QString, command);
        QFETCH(QString, sent);
        rig->socket.socketState = socketState;
        rig->state.TxCommand = command;
        rig->link.TX_Data();
        // An empty expected text stands for no transmission at all, so the list must be empty and
        // not hold one empty entry.
        QCOMPARE(rig->socket.sent, sent.isEmpty() ? QStringList{} : QStringList{sent});
        QCOMPARE(rig->surface.log,
                 sent.isEmpty() ? QStringList{} : QStringList{QStringLiteral("TX : ") + sent});
        // TX_Data() trims what it sends, not the stored command: "  GETSWT100000  " is still in
        // TxCommand with its blanks afterwards.
        QCOMPARE(rig->state.TxCommand, command);
    }

    // A refused connection: the error event's lines, then the reconnect count shown
    // 1 to 4, "Reconnecting" on the 4th tick and connect on the 5th, in read settings.
    void reconnectAfterError() {
        rig->standing(ModuleState::ModeStandard);
        rig->socket.socketState = Winsock::Error;
        rig->socket.raiseError(10061, "Connection is forcefully rejected");
        QCOMPARE(rig->surface.log, (QStringList{"Connection is forcefully rejected",
                                                "Error: 10061 Connection is forcefully rejected"}));
        QCOMPARE(rig->socket.socketState, int(Winsock::Closed));
        // Exactly one host call: the display is blanked by the error event itself, before any tick
        // has run.
        QCOMPARE(rig->host.calls, QStringList{"ClearDisplay"});
        QCOMPARE(int(rig->state.ReconnectCounter), 1);

        // The count stands at 1 after the error and each tick shows it before raising it, so the
        // captions run 1, 2, 3, 4. The check ahead of each tick proves that "Reconnecting" is
        // written by the fourth tick and not earlier.
        for (int shown = 1; shown <= 4; ++shown) {
            QVERIFY(!rig->surface.log.contains("Reconnecting"));
            rig->link.Tick();
            QCOMPARE(rig->surface.caption(Ctl::Label1), "Reconnect: " + QString::number(shown));
        }
        QCOMPARE(rig->surface.log.count("Reconnecting"), 1);
        // The fourth tick only announces and switches the mode. The attempt belongs to the next
        // tick.
        QVERIFY(rig->socket.connectedHosts.isEmpty());
        // The rig was in standard mode before the error, so the change to read settings comes from
        // the reconnection.
        QCOMPARE(int(rig->state.OperationMode), int(ModuleState::ModeReadSettings));

        // Leaves only the lines of the connecting tick for the comparison below.
        rig->surface.log.clear();
        rig->link.Tick();
        QCOMPARE(rig->surface.caption(Ctl::Label1), QStringLiteral("Reconnect: 0"));
        QCOMPARE(rig->socket.connectedHosts, QStringList{"127.0.0.66"});
        // The first request is used up while the socket is still connecting.
        QCOMPARE(int(rig->state.StartSequence), 0);
        // StartSequence has been cleared although nothing went out. The sequence starts for real
        // once "ZAV1" arrives and sets it again.
        QVERIFY(rig->socket.sent.isEmpty());
        QCOMPARE(rig->surface.log, (QStringList{"Verbinden", "Adresse: 127.0.0.66", "Port: 50013",
                                                "Connection: open..."}));
    }

    void reconnectWaitsForTheLink() {
        // A fresh rig would connect on its first tick. Without the request only the reconnect
        // count can act.
        rig->state.ConnectRequest = 0;
        rig->state.LinkEnabled = 0;
        rig->socket.raiseError(10060, "Connection timed out");
        // Six ticks are more than the five a reconnection takes, so a count that ran on with the
        // link out of use would show up as an attempt.
        rig->ticks(6);
        QCOMPARE(int(rig->state.ReconnectCounter), 1);
        rig->state.LinkEnabled = 1;
        rig->link.Tick();
        // The count resumes from 1 where it was held and does not start over or jump ahead.
        QCOMPARE(int(rig->state.ReconnectCounter), 2);
        QVERIFY(!rig->surface.log.contains("Reconnecting"));
    }

    // A dialog's OK or Cancel raised while the module still holds the link after "END":
    // the first tick only closes it, the next opens it again and the mode's sequence runs.
    void connectRequestOnOpenLinkReopens() {
        rig->standing(ModuleState::ModeWriteSettings);
        // Both requests are raised at once on an open socket. connect() closes an open socket
        // instead of opening it, so the request to connect must outlive the first tick.
        rig->state.ConnectRequest = 1;
        rig->state.StartSequence = 1;
        rig->link.Tick();
        QCOMPARE(rig->socket.closeCount, 1);
        QVERIFY(rig->socket.connectedHosts.isEmpty());
        QVERIFY(rig->socket.sent.isEmpty()); // the first request went nowhere
        rig->link.Tick();
        QCOMPARE(rig->socket.connectedHosts, QStringList{"127.0.0.66"});
        rig->socket.socketState = Winsock::Connected;
        deliver("ZAV1");
        // The greeting sets StartSequence again, and this tick then sends the first command of the
        // write sequence, the one lost on the first tick.
        rig->link.Tick();
        QCOMPARE(rig->socket.sent, QStringList{"SETSTP100000"});
    }

    // The (Dis)Connect button and the dialog's closed link stay as the user left them.
    void connectRequestOnOpenLinkOutOfUseStaysClosed() {
        rig->standing(ModuleState::ModeReadSettings);
        rig->state.ConnectRequest = 1;
        rig->state.LinkEnabled = 0;
        // The first tick closes the socket, and the two after it must neither reopen it nor close
        // it again.
        rig->ticks(3);
        QCOMPARE(rig->socket.closeCount, 1);
        QVERIFY(rig->socket.connectedHosts.isEmpty());
    }

    // The one-time steps of the first tick and their order: options dialog, then hiding the
    // window, then the export that ends each tick.
    void firstTick_data() {
        QTest::addColumn<int>("setupDone");
        QTest::addColumn<int>("startHidden");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("set up, shown") << 1 << 0 << QStringList{"exportTick"};
        QTest::newRow("first run") << 0 << 0 << QStringList{"showOptionsDialog", "exportTick"};
        QTest::newRow("start hidden") << 1 << 1 << QStringList{"hideMainWindow", "exportTick"};
        QTest::newRow("both") << 0 << 1
                              << QStringList{"showOptionsDialog", "hideMainWindow", "exportTick"};
    }
    void firstTick() {
        QFETCH(int, setupDone);
        QFETCH(int, startHidden);
        QFETCH(QStringList, calls);
        rig->form.SetupDone = quint8(setupDone);
        // Cleared in every row, so that the hiding step is still due and StartHidden alone decides
        // whether the window is hidden.
        rig->form.HideDone = 0;
        rig->state.StartHidden = quint8(startHidden);
        rig->link.Tick();
        QCOMPARE(rig->host.calls, calls);
        rig->host.calls.clear();
        rig->link.Tick();
        // The second tick makes only the regular export call, so neither the dialog nor the hiding
        // is repeated.
        QCOMPARE(rig->host.calls, QStringList{"exportTick"});
        QCOMPARE(int(rig->form.SetupDone), 1);
        // Set to 1 even where StartHidden is 0: the flag says that the step has been dealt with,
        // not that the window is hidden.
        QCOMPARE(int(rig->form.HideDone), 1);
    }

    // A fresh start: connect on the first tick, nothing sent before "ZAV1", then the
    // read-settings request on the tick after it.
    void freshStart() {
        rig->link.Tick();
        QCOMPARE(rig->surface.log.mid(0, 2), (QStringList{"Verbinden", "Adresse: 127.0.0.66"}));
        QCOMPARE(rig->surface.caption(Ctl::lblModus), QStringLiteral("read settings"));
        QCOMPARE(rig->surface.caption(Ctl::StatusPanel2), QStringLiteral("read settings"));
        QCOMPARE(rig->surface.caption(Ctl::Label3), QStringLiteral("Modus: 2"));
        rig->socket.socketState = Winsock::Connected;
        // Two ticks on a connected socket: the state is logged on the change only, and no request
        // goes out without the greeting.
        rig->ticks(2);
        QCOMPARE(rig->surface.log.count("Connection: connected"), 1);
        QVERIFY(rig->socket.sent.isEmpty());
        deliver("ZAV1");
        // The greeting itself sends nothing. It sets the flag, and the next tick sends the request
        // and clears it.
        QCOMPARE(int(rig->state.StartSequence), 1);
        rig->link.Tick();
        QCOMPARE(rig->socket.sent, QStringList{"GETSTP100000"});
        QCOMPARE(int(rig->state.StartSequence), 0);
    }

    // The first command by mode number. The setting to be written ends the command: option 2 gives
    // "SETSTP100002" and a first octet of 192 gives "SETDIP100192".
    void firstRequestOfMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("modeText");
        QTest::addColumn<QString>("sent");
        QTest::newRow("none") << 0 << "---"
                              << "";
        QTest::newRow("standard") << 1 << "standard mode"
                                  << "GETSWT100000";
        QTest::newRow("write settings, option 2") << 3 << "write settings"
                                                  << "SETSTP100002";
        QTest::newRow("IP change, octet 192") << 4 << "write settings"
                                              << "SETDIP100192";
        // Mode 7 is not known: the number is still shown as "Modus: 7", while the two text
        // captions keep "before".
        QTest::newRow("unknown mode keeps the captions") << 7 << "before"
                                                         << "";
    }
    void firstRequestOfMode() {
        QFETCH(int, mode);
        QFETCH(QString, modeText);
        QFETCH(QString, sent);
        rig->standing(quint8(mode));
        rig->state.SensorOption = 2;
        // Only the first octet, 192, goes out with this request, so the other three cannot be seen
        // in the expected command.
        rig->state.NewIPOctets = {192, 168, 100, 5};
        rig->state.StartSequence = 1;
        rig->surface.setCaption(Ctl::lblModus, "before");
        rig->surface.setCaption(Ctl::StatusPanel2, "before");
        rig->link.Tick();
        QCOMPARE(rig->surface.caption(Ctl::Label3), "Modus: " + QString::number(mode));
        QCOMPARE(rig->surface.caption(Ctl::lblModus), modeText);
        QCOMPARE(rig->surface.caption(Ctl::StatusPanel2), modeText);
        QCOMPARE(rig->socket.sent, sent.isEmpty() ? QStringList{} : QStringList{sent});
        // The flag is cleared for modes that send nothing too, so it cannot linger and fire after
        // a later change of mode.
        QCOMPARE(int(rig->state.StartSequence), 0);
    }

    void cyclePause_data() {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("linkEnabled");
        QTest::newRow("normal pause") << 8 << 1;
        QTest::newRow("-debug") << 1 << 1;
        QTest::newRow("pause runs on while the options are open") << 8 << 0;
    }
    void cyclePause() {
        QFETCH(int, limit);
        QFETCH(int, linkEnabled);
        rig->standing(ModuleState::ModeStandard);
        rig->state.CyclePauseLimit = quint8(limit);
        // The relay reply ends a cycle and starts the pause, with the counter at 1.
        deliver("REL1011");
        rig->state.LinkEnabled = quint8(linkEnabled);
        // With a limit of 8 these are 7 quiet ticks, the 8th logs "NewComSeq" and the 9th sends.
        // With a limit of 1 there is no quiet tick and the first one already logs.
        rig->ticks(limit - 1);
        QVERIFY(!rig->surface.log.contains("NewComSeq"));
        rig->link.Tick();
        QCOMPARE(rig->surface.log.last(), QStringLiteral("NewComSeq"));
        // The end of the pause puts the link back into use, even in the row where it was switched
        // off.
        QCOMPARE(int(rig->state.LinkEnabled), 1);
        QVERIFY(rig->socket.sent.isEmpty());
        rig->link.Tick();
        QCOMPARE(rig->socket.sent, QStringList{"GETSWT100000"});
        QCOMPARE(int(rig->state.CyclePauseCounter), 0);
    }

    // The limit is 1000 lines: 999 stay, 1000 clears the whole list and not just the oldest lines.
    void loggerlistLimit_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("stateChange");
        QTest::addColumn<int>("linesAfter");
        QTest::newRow("999 stay") << 999 << false << 999;
        QTest::newRow("1000 are cleared") << 1000 << false << 0;
        QTest::newRow("1500 are cleared") << 1500 << false << 0;
        QTest::newRow("a later line stays") << 1000 << true << 1;
    }
    void loggerlistLimit() {
        QFETCH(int, lines);
        QFETCH(bool, stateChange);
        QFETCH(int, linesAfter);
        rig->standing(ModuleState::ModeStandard);
        for (int i = 0; i < lines; ++i)
            rig->surface.addLogLine(QString::number(i));
        // The changed socket state makes the tick write a line of its own. It survives because the
        // list is cleared before the link state is logged.
        if (stateChange)
            rig->socket.socketState = Winsock::Closed;
        rig->link.Tick();
        QCOMPARE(rig->surface.log.size(), linesAfter);
        if (stateChange)
            QCOMPARE(rig->surface.log, QStringList{"Connection: closed"});
    }

    void linkState_data() {
        QTest::addColumn<int>("socketState");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::newRow("closed") << 0 << "closed" << 224 << 224 << 224;
        QTest::newRow("resolving") << 4 << "Host-Name wird aufgelöst" << 255 << 255 << 0;
        QTest::newRow("connecting") << 6 << "open..." << 255 << 255 << 0;
        QTest::newRow("connected") << 7 << "connected" << 0 << 255 << 0;
        QTest::newRow("error") << 9 << "Error" << 255 << 0 << 0;
    }
    void linkState() {
        QFETCH(int, socketState);
        QFETCH(QString, text);
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        rig->state.ConnectRequest = 0;
        // No socket state has the value -1, so the first tick sees a change in every row,
        // including the one for state 0.
        rig->form.LastSocketState = -1;
        rig->socket.socketState = socketState;
        // A colour no row has, so a colour never set shows, the closed grey included.
        rig->surface.statusColour = {1, 2, 3};
        rig->ticks(2); // the second tick sees no change
        QCOMPARE(rig->surface.caption(Ctl::btn_Status), text);
        QCOMPARE(rig->surface.caption(Ctl::lblVerbindungsstatus), text);
        QCOMPARE(rig->surface.caption(Ctl::StatusPanel1), "Status: " + text);
        QCOMPARE(rig->surface.log, QStringList{"Connection: " + text});
        QCOMPARE(rig->surface.statusColour,
                 (FakeSurface::Rgb{quint8(red), quint8(green), quint8(blue)}));
        QCOMPARE(int(rig->form.LastSocketState), socketState);
    }

    // An export that fails ends the tick in its trap on every tick; the steps before
    // it have run and the link goes on.
    void timerTrap() {
        // The error comes from the last step of the tick, so everything ahead of it should still
        // take effect: the attempt on the first tick, the new state on the second.
        rig->host.onExportTick = [] { throw RuntimeError::TypeMismatch(); };
        rig->link.Tick();
        rig->socket.socketState = Winsock::Connected;
        rig->link.Tick();
        // Two ticks give two pairs of entries. The trap neither stops later ticks nor silences
        // itself after the first error.
        QCOMPARE(rig->eventLog(), (QStringList{"Timer Sub", "[13] Type mismatch", "Timer Sub",
                                               "[13] Type mismatch"}));
        QCOMPARE(rig->socket.connectedHosts, QStringList{"127.0.0.66"});
        QCOMPARE(rig->surface.log.last(), QStringLiteral("Connection: connected"));
    }

    // The module hangs up: the display closes the socket; without a preceding "END"
    // on that connection the link is rebuilt and the event log says so.
    void closedByModule_data() {
        QTest::addColumn<bool>("endBefore"); // on an earlier connection
        QTest::addColumn<bool>("endNow");
        QTest::addColumn<int>("linkEnabled");
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("no END") << false << false << 1 << true;
        QTest::newRow("after END") << false << true << 1 << false;
        QTest::newRow("END only on an earlier connection") << true << false << 1 << true;
        QTest::newRow("options dialog open") << false << false << 0 << false;
    }
    void closedByModule() {
        QFETCH(bool, endBefore);
        QFETCH(bool, endNow);
        QFETCH(int, linkEnabled);
        QFETCH(bool, rebuilt);
        // Sends "END" through the normal path, so that the link notes it as it would in use.
        auto sendEnd = [&] {
            rig->state.TxCommand = "END";
            rig->link.TX_Data();
        };
        // A pending request would make the next tick call connect(), which closes a socket that is
        // already open.
        rig->state.ConnectRequest = 0;
        rig->socket.stateOnConnect = Winsock::Connected;
        rig->link.connect();
        if (endBefore) {
            sendEnd();
            // Ends the first connection, so that the "END" sent on it must be forgotten when the
            // second one is opened.
            rig->link.closeSocket();
            rig->link.connect();
        }
        if (endNow)
            sendEnd();
        // Lets the link take note of the connected state while LinkEnabled is still 1. Its log
        // line is then cleared, which leaves only the lines of the hang-up.
        rig->link.Tick();
        rig->state.LinkEnabled = quint8(linkEnabled);
        rig->surface.log.clear();

        rig->socket.socketState = Winsock::ClosedByPeer;
        rig->link.Tick();
        QCOMPARE(rig->surface.log, (QStringList{"Connection: ZAV closed connection", "Close"}));
        QCOMPARE(rig->socket.socketState, int(Winsock::Closed));
        QCOMPARE(rig->surface.statusColour, (FakeSurface::Rgb{255, 0, 0}));
        // The state is stored as closed already, so the next tick sees no change. Otherwise it
        // would replace the "ZAV closed connection" caption with "closed".
        QCOMPARE(int(rig->form.LastSocketState), 0);
        QCOMPARE(rig->host.count("ClearDisplay"), rebuilt ? 1 : 0);
        QCOMPARE(int(rig->state.ReconnectCounter), rebuilt ? 1 : 0);
        QCOMPARE(rig->eventLog(), rebuilt ? QStringList{"ZAV closed connection"} : QStringList{});

        // Two ticks stay below the four that lead to "Reconnecting", so the log cannot yet hold
        // lines of a new attempt.
        rig->ticks(2);
        QCOMPARE(rig->surface.log.count("Close"), 1);
        QCOMPARE(rig->surface.log.filter("Connection: ").size(), 1);
        QCOMPARE(rig->surface.caption(Ctl::btn_Status), QStringLiteral("ZAV closed connection"));
    }

    // A module that never says "ZAV1": the 20th tick of waiting on the standing link
    // rebuilds it, and the reconnection follows as after a socket error.
    void stallWithoutGreeting() {
        rig->link.Tick(); // connect
        rig->socket.socketState = Winsock::Connected;
        // The connecting tick does not count as waiting. These are waiting ticks 1 to 19, and the
        // next one is the 20th.
        rig->ticks(19);
        QVERIFY(!stalled());
        rig->link.Tick();
        verifyRebuilt();
        rig->ticks(4);
        QCOMPARE(rig->surface.log.last(), QStringLiteral("Reconnecting"));
        rig->link.Tick();
        // The first entry is the attempt at the start, the second the reconnection, on the fifth
        // tick after the stall.
        QCOMPARE(rig->socket.connectedHosts.size(), 2);
    }

    // Input that does not move the sequence on must not extend the wait either. A module that
    // keeps talking without giving the awaited reply is treated like a silent one.
    void stallInSequence_data() {
        QTest::addColumn<QString>("reply"); // what comes instead of the awaited reply
        QTest::newRow("nothing") << "";
        QTest::newRow("NAK") << "NAK";
        QTest::newRow("unreadable reply") << "STP1x";
        QTest::newRow("reply of another mode") << "SWT10300";
        QTest::newRow("converter reading") << "ADC41234";
    }
    void stallInSequence() {
        QFETCH(QString, reply);
        rig->standing(ModuleState::ModeReadSettings);
        deliver("ZAV1");
        rig->link.Tick(); // sends "GETSTP100000": the first tick of waiting
        QCOMPARE(rig->socket.sent, QStringList{"GETSTP100000"});
        if (!reply.isEmpty())
            deliver(reply);
        // The sending tick was the first, so these are ticks 2 to 19 and the following one is the
        // 20th.
        rig->ticks(18);
        QVERIFY(!stalled());
        rig->link.Tick();
        verifyRebuilt();
    }

    void stallRestartsWithEachRequest() {
        rig->standing(ModuleState::ModeReadSettings);
        rig->state.StartSequence = 1;
        rig->ticks(11);
        deliver("STP12");
        // An accepted reply sends the next request at once, without a tick in between, and that
        // request starts the wait afresh.
        QCOMPARE(rig->socket.sent.last(), QStringLiteral("GETWAR100000"));
        // 11 ticks before the reply and 19 after it make 30, well over 20. Without the restart the
        // stall would have come on the 9th of these.
        rig->ticks(19);
        QVERIFY(!stalled());
        rig->link.Tick();
        verifyRebuilt();
    }

    // Situations in which silence is expected and the link must be left alone.
    void noStall_data() {
        QTest::addColumn<QString>("situation");
        QTest::newRow("cycle complete") << "pause";
        QTest::newRow("console request in the pause") << "console";
        QTest::newRow("options dialog has the link") << "disabled";
        QTest::newRow("still connecting") << "connecting";
        QTest::newRow("after END") << "end";
    }
    void noStall() {
        QFETCH(QString, situation);
        if (situation == "connecting") {
            rig->link.Tick();
        } else {
            rig->standing(situation == "pause" || situation == "console"
                              ? ModuleState::ModeStandard
                              : ModuleState::ModeReadSettings);
            // Longer than the 30 ticks below, so the pause cannot end during the test. A new cycle
            // would send a request, and its missing reply would be a genuine stall.
            rig->state.CyclePauseLimit = 40;
            rig->state.StartSequence = 1;
            rig->link.Tick();
        }
        if (situation == "pause" || situation == "console") {
            for (const char* reply : {"SWT10300", "SWT20301", "SWT30302", "SST1111", "REL1011"})
                deliver(reply);
            // Proves that the five replies did complete the cycle, so that the ticks below really
            // run in the pause.
            QCOMPARE(int(rig->state.CyclePauseCounter), 1);
        }
        if (situation == "console") {
            // Sent by hand and not by the sequence, and left unanswered: such a request must not
            // start the wait for a reply.
            rig->state.TxCommand = "GETADC400000";
            rig->link.TX_Data();
            QCOMPARE(rig->socket.sent.last(), QStringLiteral("GETADC400000"));
        }
        if (situation == "disabled")
            rig->state.LinkEnabled = 0;
        if (situation == "end") {
            rig->state.TxCommand = "END";
            rig->link.TX_Data();
        }
        // 30 ticks exceed the 20 after which a waiting link would be rebuilt.
        rig->ticks(30);
        QVERIFY(!stalled());
        QCOMPARE(rig->socket.closeCount, 0);
        QVERIFY(rig->eventLog().isEmpty());
    }
    // Where no window shows the captions (the service) the link does all it does with
    // a window, sends the same and gives the same snapshots, and no caption is set; the
    // link state, which the service logs, still reaches it.
    void withoutCaptions() {
        // What each cycle's snapshot says, its time aside.
        const auto seen = [](const FakeLinkHost& host) {
            QStringList snapshots;
            for (const Snapshot& s : host.cycles)
                snapshots << QStringLiteral("%1 %2/%3/%4 %5%6 %7 %8")
                                 .arg(int(s.link))
                                 .arg(s.deviceValue[0])
                                 .arg(s.deviceValue[1])
                                 .arg(s.deviceValue[2])
                                 .arg(int(s.warningRelay))
                                 .arg(int(s.alarmRelay))
                                 .arg(s.cycles)
                                 .arg(s.devWarnThreshold);
            return snapshots;
        };
        // Two rigs of its own instead of the shared one, taken through the same script so that the
        // results can be compared directly.
        LinkRig shown;
        LinkRig headless;
        // Without a shown surface captions have nowhere to go. The log and the state texts must
        // still arrive.
        headless.host.shown = nullptr;
        for (LinkRig* r : {&shown, &headless}) {
            r->link.Tick(); // connects
            r->socket.socketState = Winsock::Connected;
            r->link.Tick();
            r->socket.deliver("ZAV1");
            r->link.Tick();
            // The first three replies finish reading the settings, the rest is one measuring
            // cycle. The converter reading between two channel replies checks that a reply out of
            // turn does not upset the order.
            for (const char* reply : {"STP10000", "WAR10338", "ALE11003", "SWT10300", "SWT20118",
                                      "ADC40500", "SWT30200", "SST1121", "REL1000"})
                r->socket.deliver(reply);
            r->ticks(10); // the pause, then the next cycle's first request
            // The new cycle is begun but not finished when the module hangs up, so the loss falls
            // in the middle of a sequence.
            r->socket.deliver("SWT10301");
            r->socket.socketState = Winsock::ClosedByPeer;
            r->ticks(2);
        }
        // Comparing the rigs alone would also pass if both did nothing. Two first requests and a
        // relay request show that a full cycle ran and a second one began.
        QCOMPARE(shown.socket.sent.count(QStringLiteral("GETSWT100000")), 2);
        QVERIFY(shown.socket.sent.contains(QStringLiteral("GETREL100000")));
        QCOMPARE(headless.socket.sent, shown.socket.sent);
        QCOMPARE(headless.host.calls, shown.host.calls);
        QCOMPARE(headless.surface.log, shown.surface.log);
        QCOMPARE(headless.state.ChannelValue, shown.state.ChannelValue);
        QCOMPARE(headless.state.ChannelDisplay, shown.state.ChannelDisplay);
        QCOMPARE(headless.state.SensorStatus, shown.state.SensorStatus);
        QCOMPARE(int(headless.state.LastRelay1State), int(shown.state.LastRelay1State));
        QCOMPARE(int(headless.state.OperationMode), int(shown.state.OperationMode));
        QCOMPARE(int(headless.state.ReconnectCounter), int(shown.state.ReconnectCounter));
        // The cycle and the lost link.
        QVERIFY(!shown.host.cycles.isEmpty());
        QCOMPARE(shown.host.losses, QList{LinkEvents::LossCause::ClosedByModule});
        QCOMPARE(seen(headless.host), seen(shown.host));
        QCOMPARE(headless.host.losses, shown.host.losses);

        // These captions must exist in the rig with a window. Otherwise the empty list of the
        // other rig would prove nothing.
        QVERIFY(shown.surface.captions.contains({Ctl::Label5, 0}));
        QVERIFY(shown.surface.captions.contains({Ctl::lblRelaisstatus1, 0}));
        QVERIFY(shown.surface.captions.contains({Ctl::Label3, 0}));
        QVERIFY(headless.surface.captions.isEmpty());
        QCOMPARE(headless.host.states, shown.host.states);
        // The last state text passed to the host without a window is the one that the window shows
        // as its caption.
        QCOMPARE(headless.host.states.last(), shown.surface.caption(Ctl::lblVerbindungsstatus));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLinkSequencer)
#include "test_link_sequencer.moc"
