/*
 * Feeds reply texts into a link through a fake socket and checks what the link stores, shows, logs
 * and sends back. A test first puts the rig into a standing connection in one mode, then hands
 * over one or more replies and compares at once, without waiting for an event loop, so a reply
 * must be fully handled when the delivery returns. The modes appear as numbers in the tables: 1
 * standard, 2 read settings, 3 write settings, 4 IP change, 0 none. Since one reply triggers the
 * next command, the sent list shows how far a chain has got.
 */
#include "LinkRig.h"
#include "core/Settings.h"
#include "support/MsgBoxRecorder.h"

#include <QTest>
#include <memory>

// The reply handler: what each reply does in each mode, the relay notices, the
// IP change ending and the trap of an unreadable reply.
class TestLinkReplies : public QObject {
    Q_OBJECT
private:
    // Owned here but replaced before every test function and every table row, so no mode, counter,
    // sent command or log line carries over from one case to the next.
    std::unique_ptr<LinkRig> rig;

    // The text becomes one byte per character and arrives as a single delivery; joined replies and
    // line ends therefore have to be part of the string passed in.
    void deliver(const QString& reply) { rig->socket.deliver(reply.toLatin1()); }

private slots:
    // QtTest calls this before each row of a table too. The values set here are the ones the
    // expected commands are built from: 338 goes out as SETWAR100338, 1003 as SETALE101003, and
    // the last octet 65 as SETDIP40065. Changing one means changing those rows.
    void init() {
        rig = std::make_unique<LinkRig>();
        rig->state.DevWarnThreshold = 338;
        rig->state.DevAlarmThreshold = 1003;
        rig->state.NewIPOctets = {127, 0, 0, 65};
    }
    // Also runs after a failed check, so the rig's temporary folder with its event log goes away
    // before the next case creates its own.
    void cleanup() { rig.reset(); }

    void repliesByMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("sent"); // "" when nothing follows
        QTest::addColumn<int>("modeAfter");

        // The first five rows follow one standard cycle: the replies SWT1, SWT2, SWT3 and SST1
        // each ask for the next item, and REL1 asks for nothing. The "ignored" rows after them
        // show that a reply must match in case and from its very first character.
        QTest::newRow("standard SWT1") << 1 << "SWT10300"
                                       << "GETSWT200000" << 1;
        QTest::newRow("standard SWT2") << 1 << "SWT20301"
                                       << "GETSWT300000" << 1;
        QTest::newRow("standard SWT3") << 1 << "SWT30302"
                                       << "GETSST100000" << 1;
        QTest::newRow("standard SST1") << 1 << "SST1111"
                                       << "GETREL100000" << 1;
        QTest::newRow("standard REL1 ends the cycle") << 1 << "REL1011"
                                                      << "" << 1;
        QTest::newRow("standard ignores STP1") << 1 << "STP10"
                                               << "" << 1;
        QTest::newRow("standard ignores lower case") << 1 << "swt10300"
                                                     << "" << 1;
        QTest::newRow("standard ignores a leading blank") << 1 << " SWT10300"
                                                          << "" << 1;
        QTest::newRow("standard ignores unknown") << 1 << "XYZ1234"
                                                  << "" << 1;
        QTest::newRow("read STP1") << 2 << "STP12"
                                   << "GETWAR100000" << 2;
        QTest::newRow("read WAR1") << 2 << "WAR10338"
                                   << "GETALE100000" << 2;
        // The last reply of the read chain changes the mode and also sends the first request of
        // the standard cycle, so measuring starts without waiting for anything else.
        QTest::newRow("read ALE1 switches to standard") << 2 << "ALE10500"
                                                        << "GETSWT100000" << 1;
        QTest::newRow("read ignores SWT1") << 2 << "SWT10300"
                                           << "" << 2;
        // In write mode a bare STP1, WAR1 or ALE1 is an acknowledgement, and the command that
        // follows carries the next value to store. The same bare ALE1 is an unreadable reply in
        // read mode, where a value is expected behind it.
        QTest::newRow("write STP1 sends the warning") << 3 << "STP1"
                                                      << "SETWAR100338" << 3;
        QTest::newRow("write WAR1 sends the alarm") << 3 << "WAR1"
                                                    << "SETALE101003" << 3;
        QTest::newRow("write ALE1 reads back") << 3 << "ALE1"
                                               << "GETSTP100000" << 2;
        QTest::newRow("write ignores DIP1") << 3 << "DIP1"
                                            << "" << 3;
        QTest::newRow("IP DIP1") << 4 << "DIP1"
                                 << "SETDIP2000" << 4;
        QTest::newRow("IP DIP2") << 4 << "DIP2"
                                 << "SETDIP3000" << 4;
        QTest::newRow("IP DIP3") << 4 << "DIP3"
                                 << "SETDIP40065" << 4;
        QTest::newRow("IP ignores STP1") << 4 << "STP10"
                                         << "" << 4;
        QTest::newRow("no mode ignores SWT1") << 0 << "SWT10300"
                                              << "" << 0;
    }
    void repliesByMode() {
        QFETCH(int, mode);
        QFETCH(QString, reply);
        QFETCH(QString, sent);
        QFETCH(int, modeAfter);
        // Must come before the delivery: it sets the mode and clears the pending connect request
        // that the rig starts with.
        rig->standing(quint8(mode));
        deliver(reply);
        QCOMPARE(rig->socket.sent, sent.isEmpty() ? QStringList{} : QStringList{sent});
        QCOMPARE(int(rig->state.OperationMode), modeAfter);
        // An ignored reply is still shown as received. Using value(0) yields an empty string on an
        // empty log, so a missing line fails the comparison instead of reading past the end.
        QCOMPARE(rig->surface.log.value(0), QStringLiteral("RX : ") + reply);
        // A reply that does not belong to the mode is passed over quietly; it is not an error and
        // leaves no event-log entry.
        QVERIFY(rig->eventLog().isEmpty());
    }

    void channelValue_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("minAfter");
        QTest::addColumn<int>("maxAfter");

        // Each channel starts at minimum 300 and maximum 400.
        QTest::newRow("lower lowers the minimum only") << "SWT10250" << 0 << 250 << 250 << 400;
        QTest::newRow("equal to the minimum") << "SWT10300" << 0 << 300 << 300 << 400;
        QTest::newRow("equal to the maximum") << "SWT20400" << 1 << 400 << 300 << 400;
        QTest::newRow("higher raises the maximum only") << "SWT30450" << 2 << 450 << 300 << 450;
        // The sign takes one of the four value characters: -020 is read as -20, which also pulls
        // the minimum from 300 down to -20.
        QTest::newRow("negative") << "SWT1-020" << 0 << -20 << -20 << 400;
        QTest::newRow("joined replies: the first counts")
            << "SWT10300SWT20301" << 0 << 300 << 300 << 400;
        // A value may have fewer than four characters when a line end closes it: 123 before CR LF
        // is read as 123, and the line end is not part of the number.
        QTest::newRow("short with CR LF") << "SWT1123\r\n" << 0 << 123 << 123 << 400;
        QTest::newRow("full with CR LF") << "SWT20401\r\n" << 1 << 401 << 300 << 401;
        QTest::newRow("short with LF") << "SWT3-7\n" << 2 << -7 << -7 << 400;
    }
    void channelValue() {
        QFETCH(QString, reply);
        QFETCH(int, index);
        QFETCH(int, value);
        QFETCH(int, minAfter);
        QFETCH(int, maxAfter);
        rig->standing(ModuleState::ModeStandard);
        rig->state.ChannelMin = {300, 300, 300};
        rig->state.ChannelMax = {400, 400, 400};
        // Different from each other and from the values in the table, so a value stored in the
        // wrong channel, or in more than one, shows up in the comparison below.
        rig->state.ChannelValue = {1, 2, 3};
        deliver(reply);

        // Expected result: the start values with only the addressed channel replaced. For SWT20400
        // that is 1, 400, 3.
        std::array<qint16, 3> values{1, 2, 3};
        values[std::size_t(index)] = qint16(value);
        QCOMPARE(rig->state.ChannelValue, values);
        QCOMPARE(int(rig->state.ChannelMin[std::size_t(index)]), minAfter);
        QCOMPARE(int(rig->state.ChannelMax[std::size_t(index)]), maxAfter);
        // Channels 1 to 3 are shown in Label5 to Label7, in that order.
        const Ctl label = std::array{Ctl::Label5, Ctl::Label6, Ctl::Label7}[std::size_t(index)];
        QCOMPARE(rig->surface.caption(label), QString::number(value));
        QCOMPARE(rig->socket.sent.size(), 1);
    }

    void sensorStatus() {
        rig->standing(ModuleState::ModeStandard);
        deliver("SST1123");
        // One digit per channel, in channel order. All three are needed; with only two the reply
        // counts as unreadable.
        QCOMPARE(rig->state.SensorStatus, (std::array<quint8, 3>{1, 2, 3}));
    }

    // The read-settings chain stores what it reads; the write chain only acknowledges
    // until its read-back, whose "STP1" is then read as the option.
    void settingsChains() {
        rig->standing(ModuleState::ModeReadSettings);
        deliver("STP12");
        deliver("WAR10338");
        deliver("ALE1-020");
        QCOMPARE(int(rig->state.SensorOption), 2);
        QCOMPARE(int(rig->state.DevWarnThreshold), 338);
        QCOMPARE(int(rig->state.DevAlarmThreshold), -20);

        // The ALE1 reply above has already moved the link to standard mode, so write mode is set
        // by hand. Clearing the sent list leaves only the commands of the write chain for the
        // final comparison.
        rig->state.OperationMode = ModuleState::ModeWriteSettings;
        rig->socket.sent.clear();
        // The 4 here and the 9999 in the next reply must not be stored: in write mode the
        // program's own values are the ones being sent, and taking values from an acknowledgement
        // would overwrite them halfway through. The option stays 2 and the warning stays 338.
        deliver("STP14");
        deliver("WAR19999");
        QCOMPARE(int(rig->state.SensorOption), 2);
        QCOMPARE(int(rig->state.DevWarnThreshold), 338);
        deliver("ALE1");
        QCOMPARE(int(rig->state.OperationMode), int(ModuleState::ModeReadSettings));
        // The same text as the first reply of the write chain, now in read mode after ALE1, so
        // this time the 4 is stored.
        deliver("STP14");
        QCOMPARE(int(rig->state.SensorOption), 4);
        // One command per delivery: the first three answer STP1, WAR1 and ALE1 in write mode, and
        // GETWAR1 answers the STP1 of the read-back.
        QCOMPARE(rig->socket.sent,
                 (QStringList{"SETWAR100338", "SETALE10000-20", "GETSTP100000", "GETWAR100000"}));
    }

    // Thresholds read in the read-settings chain, with and without a line end.
    void thresholdReplies_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("warning");
        QTest::addColumn<int>("alarm");
        QTest::addColumn<QString>("sent");

        QTest::newRow("WAR1 full") << "WAR10338" << 338 << 1003 << "GETALE100000";
        QTest::newRow("WAR1 full, CR LF") << "WAR10338\r\n" << 338 << 1003 << "GETALE100000";
        QTest::newRow("WAR1 short, CR LF") << "WAR17\r\n" << 7 << 1003 << "GETALE100000";
        QTest::newRow("ALE1 full, CR LF") << "ALE10500\r\n" << 1 << 500 << "GETSWT100000";
        QTest::newRow("ALE1 short, CR LF") << "ALE1-20\r\n" << 1 << -20 << "GETSWT100000";
    }
    void thresholdReplies() {
        QFETCH(QString, reply);
        QFETCH(int, warning);
        QFETCH(int, alarm);
        QFETCH(QString, sent);
        rig->standing(ModuleState::ModeReadSettings);
        // Differs from both warning values in the table, so the WAR1 rows prove a store and the
        // ALE1 rows, which expect 1, prove that the warning is left alone. In the WAR1 rows the
        // alarm keeps the 1003 from init.
        rig->state.DevWarnThreshold = 1;
        deliver(reply);
        QVERIFY(rig->eventLog().isEmpty());
        QCOMPARE(int(rig->state.DevWarnThreshold), warning);
        QCOMPARE(int(rig->state.DevAlarmThreshold), alarm);
        QCOMPARE(rig->socket.sent, QStringList{sent});
    }

    // A missing option digit counts as 0 and is no error, unlike a missing threshold or channel
    // value. Starting from 3 shows that the 0 is really written.
    void optionAloneReadsZero() {
        rig->standing(ModuleState::ModeReadSettings);
        rig->state.SensorOption = 3;
        deliver("STP1");
        QCOMPARE(int(rig->state.SensorOption), 0);
    }

    void unreadableReply_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("reply");

        QTest::newRow("letters in a channel value") << 1 << "SWT1ab12";
        QTest::newRow("channel value missing") << 1 << "SWT1";
        QTest::newRow("two status characters") << 1 << "SST112";
        QTest::newRow("relay digit a letter") << 1 << "REL10x0";
        QTest::newRow("sensor option a letter") << 2 << "STP1x";
        QTest::newRow("warning threshold garbled") << 2 << "WAR1--1";
        QTest::newRow("alarm threshold missing") << 2 << "ALE1";
        QTest::newRow("converter value garbled") << 1 << "ADC4x";
        // Digits at the start are not enough: 12x4 is rejected as a whole and not read as 12.
        QTest::newRow("channel value, letter after the digits") << 1 << "SWT112x4";
        QTest::newRow("channel value, line end alone") << 1 << "SWT2\r\n";
        // A CR ends the number only if nothing but the line end follows; with a 4 behind it the
        // value is unreadable.
        QTest::newRow("warning threshold, digit after CR") << 2 << "WAR112\r4";
    }
    void unreadableReply() {
        QFETCH(int, mode);
        QFETCH(QString, reply);
        rig->standing(quint8(mode));
        rig->state.ChannelValue = {11, 12, 13};
        rig->state.SensorStatus = {1, 1, 1};
        rig->state.SensorOption = 1;
        rig->state.ChannelDisplay = {21, 22, 23};
        // A copy taken after the start values are set and before the delivery. A reply that cannot
        // be read must leave these fields as they were, with nothing stored halfway: for SST112 a
        // partial store would turn the second status from 1 into 2.
        const ModuleState before = rig->state;

        deliver(reply);

        QCOMPARE(rig->eventLog(), (QStringList{"DataArrival Sub", "[13] Type mismatch"}));
        QCOMPARE(rig->surface.log, QStringList{QStringLiteral("RX : ") + reply});
        // The chain stops at an unreadable reply: no next request goes out, and the host is asked
        // for neither a refresh nor a notice.
        QVERIFY(rig->socket.sent.isEmpty());
        QVERIFY(rig->host.calls.isEmpty());
        QCOMPARE(rig->state.ChannelValue, before.ChannelValue);
        QCOMPARE(rig->state.SensorStatus, before.SensorStatus);
        QCOMPARE(rig->state.SensorOption, before.SensorOption);
        QCOMPARE(rig->state.DevWarnThreshold, before.DevWarnThreshold);
        QCOMPARE(rig->state.DevAlarmThreshold, before.DevAlarmThreshold);
        QCOMPARE(rig->state.ChannelDisplay, before.ChannelDisplay);
        QCOMPARE(rig->state.OperationMode, before.OperationMode);
        QCOMPARE(rig->state.LastRelay1State, before.LastRelay1State);
        QCOMPARE(rig->state.LastRelay2State, before.LastRelay2State);
    }

    // Replies acted on in every mode, also while the options dialog has the link.
    void everyModeReplies_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("linkEnabled");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("startSequence");

        QTest::newRow("NAK") << "NAK" << 1 << QStringList{"RX : NAK", "COM Fehler vom ZAV gemeldet"}
                             << 0;
        QTest::newRow("NAK, link disabled")
            << "NAK" << 0 << QStringList{"RX : NAK", "COM Fehler vom ZAV gemeldet"} << 0;
        QTest::newRow("ZAV1, link disabled") << "ZAV1" << 0 << QStringList{"RX : ZAV1"} << 1;
        // The counterpart to the rows above: with the link disabled a measuring reply is shown as
        // received but neither stored nor answered.
        QTest::newRow("channel value, link disabled")
            << "SWT10300" << 0 << QStringList{"RX : SWT10300"} << 0;
    }
    void everyModeReplies() {
        QFETCH(QString, reply);
        QFETCH(int, linkEnabled);
        QFETCH(QStringList, lines);
        QFETCH(int, startSequence);
        rig->standing(ModuleState::ModeStandard);
        rig->state.LinkEnabled = quint8(linkEnabled);
        deliver(reply);
        QCOMPARE(rig->surface.log, lines);
        QCOMPARE(int(rig->state.StartSequence), startSequence);
        QVERIFY(rig->socket.sent.isEmpty());
        QCOMPARE(int(rig->state.ChannelValue[0]), 0);
    }

    void bye_data() {
        QTest::addColumn<int>("socketState");
        QTest::addColumn<int>("stateAfter");
        QTest::newRow("connecting: closed") << 6 << 0;
        QTest::newRow("connected: left open") << 7 << 7;
    }
    void bye() {
        QFETCH(int, socketState);
        QFETCH(int, stateAfter);
        rig->standing(ModuleState::ModeStandard);
        // Set after standing(), which has just marked the socket as connected and would overwrite
        // the state under test.
        rig->socket.socketState = socketState;
        deliver("BYEBYEBYE");
        QCOMPARE(rig->surface.log,
                 (QStringList{"RX : BYEBYEBYE", "Verbindung wurde vom Gerät beendet"}));
        QCOMPARE(rig->socket.socketState, stateAfter);
    }

    // The rows fix the conversion at several points: 0 gives -12, 99 gives 15 and -100 gives -39,
    // so about 27 degrees per 100 counts. They also show that the reading is taken in different
    // modes and with the link disabled.
    void converterReading_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("linkEnabled");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("celsius");
        QTest::newRow("standard") << 1 << 1 << "ADC41234" << 324;
        QTest::newRow("IP change") << 4 << 1 << "ADC41234" << 324;
        QTest::newRow("link disabled") << 2 << 0 << "ADC41234" << 324;
        QTest::newRow("negative") << 1 << 1 << "ADC4-100" << -39;
        QTest::newRow("zero") << 0 << 1 << "ADC40000" << -12;
        QTest::newRow("full with CR LF") << 1 << 1 << "ADC41234\r\n" << 324;
        QTest::newRow("short with CR LF") << 1 << 1 << "ADC499\r\n" << 15;
    }
    void converterReading() {
        QFETCH(int, mode);
        QFETCH(int, linkEnabled);
        QFETCH(QString, reply);
        QFETCH(int, celsius);
        rig->standing(quint8(mode));
        rig->state.LinkEnabled = quint8(linkEnabled);
        deliver(reply);
        QCOMPARE(rig->surface.caption(Ctl::Label1), QString::number(celsius) + "°C");
        QCOMPARE(int(rig->state.ChannelDisplay[0]), celsius);
        QVERIFY(rig->socket.sent.isEmpty());
    }

    // From the start of a run (relay 1 last seen off at 1, relay 2 off at 0), a
    // notice only on a change into the on state.
    void relayNotices() {
        rig->standing(ModuleState::ModeStandard);
        struct Step {
            const char* reply;
            const char* relay1;
            const char* relay2;
            QStringList notices;
        };
        // The last two digits are relay 1 and relay 2, with opposite meanings: relay 1 is on at 0,
        // relay 2 is on at 1. So REL1010 is both off, REL1000 turns relay 1 on and gives "Warning
        // ON", and REL1001 adds relay 2 with "Alarm ON". Sending REL1001 again changes nothing and
        // gives no notice. The steps build on each other, so their order matters.
        const Step steps[] = {
            {"REL1010", "OFF", "OFF", {}},
            {"REL1000", "ON", "OFF", {"Warning ON"}},
            {"REL1001", "ON", "ON", {"Alarm ON"}},
            {"REL1001", "ON", "ON", {}},
            {"REL1011", "OFF", "ON", {}},
            {"REL1071", "OFF", "ON", {}}, // 7: caption kept, digit stored
            {"REL1001", "ON", "ON", {"Warning ON"}},
            {"REL1000", "ON", "OFF", {}},
            {"REL1009", "ON", "OFF", {}},
            {"REL1001", "ON", "ON", {"Alarm ON"}},
        };
        // Grows with the steps because the host keeps all notices since the start; a notice that
        // is repeated or comes too early fails at the step where it happens.
        QStringList notices;
        for (const Step& step : steps) {
            deliver(step.reply);
            notices += step.notices;
            QCOMPARE(rig->surface.caption(Ctl::lblRelaisstatus1), QString(step.relay1));
            QCOMPARE(rig->surface.caption(Ctl::lblRelaisstatus2), QString(step.relay2));
            QCOMPARE(rig->host.balloons(), notices);
            QCOMPARE(int(rig->state.CyclePauseCounter), 1);
            // Reset so that the next step shows for itself that its reply starts the pause counter
            // again.
            rig->state.CyclePauseCounter = 0;
        }
        QCOMPARE(rig->host.count("Display"), int(std::size(steps)));
        QVERIFY(rig->socket.sent.isEmpty());
        // Notices come before the refresh that ends the cycle.
        QCOMPARE(rig->host.calls.mid(0, 3),
                 (QStringList{"Display", "Ballon:Warning ON", "Display"}));
    }

    void relayDigitsMissing() {
        rig->standing(ModuleState::ModeStandard);
        // Missing digits count as 0, which means on for relay 1 and off for relay 2. As relay 1
        // was last seen at 1, this is a change to on and brings the warning notice.
        deliver("REL1");
        QCOMPARE(rig->surface.caption(Ctl::lblRelaisstatus1), QStringLiteral("ON"));
        QCOMPARE(rig->surface.caption(Ctl::lblRelaisstatus2), QStringLiteral("OFF"));
        QCOMPARE(rig->host.balloons(), QStringList{"Warning ON"});
    }

    void ipChangeEnding_data() {
        QTest::addColumn<int>("moduleIndex");
        QTest::newRow("module 1") << 1;
        QTest::newRow("module 2") << 2;
    }
    void ipChangeEnding() {
        QFETCH(int, moduleIndex);
        const QString section = QStringLiteral("ZAV") + QString::number(moduleIndex);
        rig->standing(ModuleState::ModeIPChange);
        rig->state.ModuleIndex = quint8(moduleIndex);
        rig->state.NewIPOctets = {127, 0, 0, 65};
        // The old address is stored first, so finding the new one under the same section later
        // proves that the handler saved it, and for the right module.
        settings::SaveSetting(section, "IP", "127.0.0.66");

        MsgBoxRecorder boxes;
        QStringList sentBeforeBox;
        QStringList eventLogBeforeBox;
        QString ipCaptionDuringBox;
        // Starts at a value the counter is not expected to have, so a box that never opened cannot
        // pass for a counter still at 0.
        int reconnectDuringBox = -1;
        // Runs while the handler is held in the message box and records what had happened by then.
        // The values are compared later in the test body, because a failing QCOMPARE in here would
        // only leave the lambda.
        boxes.onBox = [&](const MsgBoxCall&) {
            sentBeforeBox = rig->socket.sent;
            eventLogBeforeBox = rig->eventLog();
            ipCaptionDuringBox = rig->surface.caption(Ctl::lblIP);
            reconnectDuringBox = rig->state.ReconnectCounter;
        };

        for (const char* reply : {"DIP1", "DIP2", "DIP3", "DIP4"})
            deliver(reply);

        QCOMPARE(boxes.calls.size(), 1);
        QCOMPARE(boxes.calls[0].text,
                 QStringLiteral("Please restart the device to change the IP-Adress and click OK"));
        QCOMPARE(boxes.calls[0].title, QStringLiteral("ZAV"));
        QCOMPARE(boxes.calls[0].icon, MsgIcon::Information);
        // Each DIP reply brings the next octet, and DIP4 brings END. All four commands are out
        // before the user is asked to restart the device.
        QCOMPARE(sentBeforeBox, (QStringList{"SETDIP2000", "SETDIP3000", "SETDIP40065", "END"}));
        QCOMPARE(eventLogBeforeBox, QStringList{"New IP Adress: 127.0.0.65"});
        QCOMPARE(ipCaptionDuringBox, QStringLiteral("---"));
        QCOMPARE(reconnectDuringBox, 0); // the reconnection waits for the user's OK

        QCOMPARE(rig->state.ModuleIP, QStringLiteral("127.0.0.65"));
        QCOMPARE(settings::GetSetting(section, "IP", {}), QStringLiteral("127.0.0.65"));
        QCOMPARE(rig->surface.log.last(), QStringLiteral("Warten auf den Benutzer"));
        // During the box this caption read "---"; the new address appears only after the user's
        // OK.
        QCOMPARE(rig->surface.caption(Ctl::lblIP), QStringLiteral("127.0.0.65"));
        QCOMPARE(rig->surface.caption(Ctl::lblalias), QStringLiteral("Kessel"));
        QCOMPARE(rig->surface.caption(Ctl::lblVerbindungsstatus), QStringLiteral("---"));
        QCOMPARE(rig->surface.caption(Ctl::lblModus), QStringLiteral("---"));
        QCOMPARE(rig->host.calls, QStringList{"ClearDisplay"});
        // Now 1 where it was 0 during the box: the wait for the reconnection starts with the OK,
        // while the mode stays at IP change.
        QCOMPARE(int(rig->state.ReconnectCounter), 1);
        QCOMPARE(int(rig->state.OperationMode), int(ModuleState::ModeIPChange));
    }
};

// Runs without a GUI application, which is enough here because the captions go to a fake surface
// and the message box to a recorder.
QTEST_GUILESS_MAIN(TestLinkReplies)
#include "test_link_replies.moc"
