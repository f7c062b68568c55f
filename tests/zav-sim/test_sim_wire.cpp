/*
 * Exercises the simulator's wire functions, fault switches and option parser by direct calls,
 * comparing whole byte strings. Qt Test runs each private slot, and a slot with a matching _data
 * function runs once per row of its table, fetching the columns by name. Tests that need a
 * SimModule or FaultSwitches build their own, so nothing set in one row reaches the next.
 * SimTargets holds references to both, which lets one parsed option change either; the result is
 * then read back through handle(), shape() or a getter.
 */
#include "FaultSwitches.h"
#include "SimModule.h"
#include "SimOptions.h"
#include "Wire.h"

#include <QTest>

// How requests are taken apart, how the log shows bytes, what the fault switches do
// to a reply, and the options that set all of it.
class TestSimWire : public QObject {
    Q_OBJECT
private slots:
    void splitRequests_data();
    void splitRequests();
    void escapeForLog_data();
    void escapeForLog();
    void selectors_data();
    void selectors();
    void silentWinsAndSplitStacks();
    void garble_data();
    void garble();
    void hugeAndNoise();
    void randomFaults();
    void commandLine_data();
    void commandLine();
    void commandLineErrors_data();
    void commandLineErrors();
    void consoleCommands();
};

using Bytes = QList<QByteArray>;

void TestSimWire::splitRequests_data() {
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<Bytes>("requests");

    QTest::newRow("one") << QByteArray("GETSWT100000") << Bytes{"GETSWT100000"};
    QTest::newRow("two back to back")
        << QByteArray("GETSWT100000GETSWT200000") << Bytes{"GETSWT100000", "GETSWT200000"};
    // The first request here has 10 characters, not 12 as in the rows above, so cutting at a fixed
    // length would swallow part of END.
    QTest::newRow("short octet, then END")
        << QByteArray("SETDIP4005END") << Bytes{"SETDIP4005", "END"};
    QTest::newRow("END, then a request")
        << QByteArray("ENDGETSTP100000") << Bytes{"END", "GETSTP100000"};
    QTest::newRow("line endings of a terminal")
        << QByteArray("GETSWT100000\r\nGETSST100000\n") << Bytes{"GETSWT100000", "GETSST100000"};
    QTest::newRow("blanks around") << QByteArray("  GETREL100000 ") << Bytes{"GETREL100000"};
    // RESETTING holds SET at offset 2; a splitter that cut at every GET or SET would return RE and
    // SETTING.
    QTest::newRow("a word inside text is no request")
        << QByteArray("RESETTING") << Bytes{"RESETTING"};
    // Line ends alone give an empty list, not a list with an empty request in it.
    QTest::newRow("only line ends") << QByteArray("\r\n\r\n") << Bytes{};
    // The explicit length 5 is needed because QByteArray would otherwise stop at the NUL and hold
    // only "ab".
    QTest::newRow("binary stays whole")
        << QByteArray("ab\0cd", 5) << Bytes{QByteArray("ab\0cd", 5)};
}

void TestSimWire::splitRequests() {
    QFETCH(QByteArray, chunk);
    QFETCH(Bytes, requests);
    QCOMPARE(wire::splitRequests(chunk), requests);
}

void TestSimWire::escapeForLog_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("plain") << QByteArray("SWT10300") << QByteArray("SWT10300");
    QTest::newRow("blank kept") << QByteArray("A B") << QByteArray("A B");
    // Four input bytes: A, NUL, CR and LF. The doubled backslashes are C++ source only; the
    // expected line reads A\x00\x0d\x0a.
    QTest::newRow("NUL and line end") << QByteArray("A\0\r\n", 4) << QByteArray("A\\x00\\x0d\\x0a");
    QTest::newRow("non-ASCII") << QByteArray("\xff\x80", 2) << QByteArray("\\xff\\x80");
    // The input is five plain characters, a backslash among them. Without the doubling its log
    // line would look the same as that of the letter a followed by a NUL byte.
    QTest::newRow("backslash doubled") << QByteArray("a\\x00") << QByteArray("a\\\\x00");
    // DEL lies below 0x80 but is not printable, so a test for non-ASCII bytes alone would let it
    // through.
    QTest::newRow("DEL") << QByteArray("\x7f") << QByteArray("\\x7f");
}

void TestSimWire::escapeForLog() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, line);
    QCOMPARE(wire::escapeForLog(bytes), line);
}

void TestSimWire::selectors_data() {
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("hit");

    QTest::newRow("first 7 characters")
        << "GETSWT2" << QByteArray("GETSWT200000") << QByteArray("SWT20120") << true;
    QTest::newRow("other channel")
        << "GETSWT1" << QByteArray("GETSWT200000") << QByteArray("SWT20120") << false;
    QTest::newRow("reply tag") << "SWT2" << QByteArray("GETSWT200000") << QByteArray("SWT20120")
                               << true;
    QTest::newRow("set request by its head")
        << "SETWAR1" << QByteArray("SETWAR100338") << QByteArray("WAR10338") << true;
    // The selector names the reply's first four characters, so it catches a SET as well as a GET
    // answered with WAR1.
    QTest::newRow("GET and SET share the tag")
        << "WAR1" << QByteArray("SETWAR100338") << QByteArray("WAR10338") << true;
    QTest::newRow("star") << "*" << QByteArray("GETREL100000") << QByteArray("REL1010") << true;
    // The reply is NAK with or without the fault, so in this row only the fault name shows that
    // the selector hit.
    QTest::newRow("refused requests") << "NAK" << QByteArray("HELLO") << QByteArray("NAK") << true;
    // The greeting answers no request, hence the empty request; it can only be matched by its
    // reply.
    QTest::newRow("greeting") << "ZAV1" << QByteArray() << QByteArray("ZAV1") << true;
    QTest::newRow("list") << "GETSWT1,SST1" << QByteArray("GETSST100000") << QByteArray("SST1111")
                          << true;
    // "none" drops the entry before it in the list too, so SST1 no longer hits. aim() must still
    // return true for such a list.
    QTest::newRow("none clears") << "SST1,none" << QByteArray("GETSST100000")
                                 << QByteArray("SST1111") << false;
}

void TestSimWire::selectors() {
    QFETCH(QString, selector);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(bool, hit);
    FaultSwitches f;
    QVERIFY(f.aim(FaultSwitches::Kind::Nak, selector));
    const FaultSwitches::Delivery d = f.shape(request, reply);
    QCOMPARE(d.parts, hit ? Bytes{"NAK"} : Bytes{reply});
    QCOMPARE(d.fault, hit ? QStringLiteral("nak") : QString());
    QVERIFY(!d.close);
}

void TestSimWire::silentWinsAndSplitStacks() {
    FaultSwitches f;
    f.aim(FaultSwitches::Kind::Split, QStringLiteral("*"));
    FaultSwitches::Delivery d = f.shape("GETSWT100000", "SWT10120");
    // Eight characters are cut into four and four. The extra parentheses keep the commas inside
    // the braces from being read as further macro arguments.
    QCOMPARE(d.parts, (Bytes{"SWT1", "0120"}));
    QCOMPARE(d.fault, QStringLiteral("split"));

    // Split stays aimed at everything. The nak replaces the reply first and the split then cuts
    // the replacement, three characters into one and two.
    f.aim(FaultSwitches::Kind::Nak, QStringLiteral("SWT1"));
    d = f.shape("GETSWT100000", "SWT10120");
    QCOMPARE(d.parts, (Bytes{"N", "AK"}));

    // All three switches now match this request. Silent leaves no parts to send, yet the
    // connection is not to be closed.
    f.aim(FaultSwitches::Kind::Silent, QStringLiteral("GETSWT1"));
    d = f.shape("GETSWT100000", "SWT10120");
    QVERIFY(d.parts.isEmpty());
    QCOMPARE(d.fault, QStringLiteral("silent"));
    QVERIFY(!d.close);

    // A one-character reply cannot be split.
    QCOMPARE(f.shape("GETX", "X").parts, Bytes{"X"});

    // An empty selector is refused, unlike "none", which is accepted and aims at nothing.
    QVERIFY(!f.aim(FaultSwitches::Kind::Nak, QString()));
    f.clear();
    QCOMPARE(f.shape("GETSWT100000", "SWT10120").parts, Bytes{"SWT10120"});
}

// Garbling puts "ab" at offsets 4 and 5 and leaves the four-character tag readable. A shorter
// reply grows to six characters: STP13 becomes STP1ab, and DIP1 gets both letters appended.
void TestSimWire::garble_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("garbled");
    QTest::newRow("channel") << QByteArray("SWT10117") << QByteArray("SWT1ab17");
    QTest::newRow("sensor states") << QByteArray("SST1123") << QByteArray("SST1ab3");
    QTest::newRow("relays: character 6 too") << QByteArray("REL1010") << QByteArray("REL1ab0");
    QTest::newRow("option") << QByteArray("STP13") << QByteArray("STP1ab");
    QTest::newRow("no payload") << QByteArray("DIP1") << QByteArray("DIP1ab");
}

void TestSimWire::garble() {
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, garbled);
    FaultSwitches f;
    f.aim(FaultSwitches::Kind::Garble, QStringLiteral("*"));
    QCOMPARE(f.shape("GET", reply).parts, Bytes{garbled});
}

void TestSimWire::hugeAndNoise() {
    FaultSwitches f(3);
    f.aim(FaultSwitches::Kind::Huge, QStringLiteral("SWT1"));
    f.aim(FaultSwitches::Kind::Noise, QStringLiteral("SST1"));

    // value(0) yields an empty array when there are no parts, so a missing reply fails the
    // comparison below instead of reading out of range. The full size, 1048576 bytes, includes the
    // original reply at the front.
    const QByteArray huge = f.shape("GETSWT100000", "SWT10120").parts.value(0);
    QCOMPARE(huge.size(), qsizetype(1024 * 1024));
    QVERIFY(huge.startsWith("SWT10120X"));

    // Same seed, but without the huge reply that f has already shaped. The two sequences agree
    // only if shaping a huge reply draws no random numbers.
    FaultSwitches same(3);
    same.aim(FaultSwitches::Kind::Noise, QStringLiteral("SST1"));
    for (int i = 0; i < 50; ++i) {
        const QByteArray noise = f.shape("GETSST100000", "SST1111").parts.value(0);
        QVERIFY(noise.size() >= 8 && noise.size() <= 40);
        QVERIFY(noise.contains('\0'));
        // The cast matters where char is signed: a byte such as 0xff would be negative there and
        // never reach 0x80.
        QVERIFY(std::any_of(noise.begin(), noise.end(),
                            [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
        QCOMPARE(same.shape("GETSST100000", "SST1111").parts.value(0), noise);
    }
}

void TestSimWire::randomFaults() {
    QVERIFY(!FaultSwitches().setRandomRate(1.5));
    QVERIFY(!FaultSwitches().setRandomRate(-0.1));

    // Each run starts from fresh switches, so its 1000 fault names depend only on the seed and the
    // rate. An untouched reply adds an empty string.
    auto run = [](quint32 seed, double rate) {
        FaultSwitches f(seed);
        f.setRandomRate(rate);
        QStringList faults;
        for (int i = 0; i < 1000; ++i) {
            faults << f.shape("GETSWT100000", "SWT10120").fault;
        }
        return faults;
    };
    // Joined without a separator, the names give an empty string only if not one reply was
    // faulted.
    QVERIFY(run(5, 0.0).join(QString()).isEmpty());

    const QStringList always = run(5, 1.0);
    QVERIFY(!always.contains(QString()));
    for (const char* kind : {"random nak", "random silent", "random split", "random garble",
                             "random noise", "random close"}) {
        QVERIFY2(always.contains(QLatin1String(kind)), kind);
    }

    // A rate of 0.2 over 1000 replies should fault about 200. The bounds leave 80 either way, over
    // six standard deviations, so a different random sequence should still pass.
    const QStringList some = run(9, 0.2);
    const qsizetype hit = some.size() - some.count(QString());
    QVERIFY2(hit > 120 && hit < 280, qPrintable(QString::number(hit)));
    QCOMPARE(run(9, 0.2), some); // a soak run can be repeated
    QVERIFY(run(10, 0.2) != some);

    // A switch aimed at the reply is not overridden by chance.
    FaultSwitches f(5);
    f.setRandomRate(1.0);
    f.aim(FaultSwitches::Kind::Nak, QStringLiteral("*"));
    // The name lacks the "random " prefix, which tells the aimed fault from one drawn by chance,
    // although the rate of 1.0 would fault every reply.
    QCOMPARE(f.shape("GETSWT100000", "SWT10120").fault, QStringLiteral("nak"));
}

void TestSimWire::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("option") << QStringList{"--option", "3"} << QByteArray("GETSTP100000")
                            << QByteArray("STP13");
    QTest::newRow("warning with =")
        << QStringList{"--warn=400"} << QByteArray("GETWAR100000") << QByteArray("WAR10400");
    QTest::newRow("alarm") << QStringList{"--alarm", "9999"} << QByteArray("GETALE100000")
                           << QByteArray("ALE19999");
    // "-20" must be taken as the option's value and not as another option. The sign uses one of
    // the four places, giving -020.
    QTest::newRow("negative channel value")
        << QStringList{"--value2", "-20"} << QByteArray("GETSWT200000") << QByteArray("SWT2-020");
    QTest::newRow("sensor states")
        << QStringList{"--sensors", "231"} << QByteArray("GETSST100000") << QByteArray("SST1231");
    // The digits stand for channels 1 to 3 in order, so 010 picks channel 2, which then reads
    // 0800.
    QTest::newRow("PTC on channel 2") << QStringList{"--ptc", "010", "--option", "4"}
                                      << QByteArray("GETSWT200000") << QByteArray("SWT20800");
    QTest::newRow("alarm relay held on")
        << QStringList{"--relay2", "on"} << QByteArray("GETREL100000") << QByteArray("REL1011");
    // A value equal to the threshold already trips: 200 against 200 turns the middle digit, 1 at
    // rest, to 0. The alarm threshold is one higher, so the last digit stays 0.
    QTest::newRow("warning relay by threshold")
        << QStringList{"--value1", "200", "--warn", "200", "--alarm", "201"}
        << QByteArray("GETREL100000") << QByteArray("REL1000");
    QTest::newRow("converter") << QStringList{"--adc", "1234"} << QByteArray("GETADC400000")
                               << QByteArray("ADC41234");
    QTest::newRow("goodbye") << QStringList{"--bye"} << QByteArray("END")
                             << QByteArray("BYEBYEBYE");
}

void TestSimWire::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    SimModule m;
    FaultSwitches f;
    SimTargets t{m, f};
    // The arguments start with the first option, without a program name. The parser writes through
    // t, so the request below sees the new settings in m.
    const simoptions::Parsed p = simoptions::parseCommandLine(arguments, t);
    QVERIFY2(p.ok, qPrintable(p.error));
    QVERIFY(!p.help);
    QCOMPARE(m.handle(request).text, reply);
}

void TestSimWire::commandLineErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("option 5") << QStringList{"--option", "5"};
    QTest::newRow("missing value") << QStringList{"--warn"};
    // A reply has four places for the threshold, and 10000 needs five.
    QTest::newRow("warning beyond 4 characters") << QStringList{"--warn", "10000"};
    QTest::newRow("unknown") << QStringList{"--nope"};
    QTest::newRow("stray word") << QStringList{"stray"};
    QTest::newRow("port 0") << QStringList{"--port", "0"};
    QTest::newRow("port text") << QStringList{"--port", "x"};
    QTest::newRow("switch with value") << QStringList{"--bye=1"};
    QTest::newRow("PTC digit 2") << QStringList{"--ptc", "012"};
    QTest::newRow("two sensor digits") << QStringList{"--sensors", "11"};
    QTest::newRow("relay word") << QStringList{"--relay1", "maybe"};
    QTest::newRow("rate above 1") << QStringList{"--random-faults", "2"};
    QTest::newRow("negative close-after") << QStringList{"--close-after", "-1"};
}

void TestSimWire::commandLineErrors() {
    QFETCH(QStringList, arguments);
    SimModule m;
    FaultSwitches f;
    SimTargets t{m, f};
    const simoptions::Parsed p = simoptions::parseCommandLine(arguments, t);
    QVERIFY(!p.ok);
    QVERIFY(!p.error.isEmpty());
}

// The commands build on one another: they all act on the same module and switches, so their order
// matters.
void TestSimWire::consoleCommands() {
    SimModule m;
    FaultSwitches f;
    SimTargets t{m, f};
    const simoptions::Parsed p = simoptions::parseCommandLine(
        {"--listen", "127.0.0.9", "--port", "50100", "--no-hello", "--split-pause", "5"}, t);
    QVERIFY2(p.ok, qPrintable(p.error));
    QCOMPARE(t.listen, QStringLiteral("127.0.0.9"));
    QCOMPARE(t.port, quint16(50100));
    QVERIFY(!f.helloEnabled());
    QCOMPARE(f.splitPauseMs(), 5);

    // applyCommand() returns an empty string on success and a message on failure. Turning
    // "no-hello" off brings the greeting back.
    QCOMPARE(simoptions::applyCommand(QStringLiteral("no-hello off"), t), QString());
    QVERIFY(f.helloEnabled());
    QCOMPARE(simoptions::applyCommand(QStringLiteral("  nak   GETSWT1 "), t), QString());
    QCOMPARE(f.shape("GETSWT100000", "SWT10120").parts, Bytes{"NAK"});
    QCOMPARE(simoptions::applyCommand(QStringLiteral("value1 150"), t), QString());
    // Channels count from 1 in commands and from 0 in the module, so value1 is channel 0.
    QCOMPARE(m.channelValue(0), 150);
    QCOMPARE(simoptions::applyCommand(QStringLiteral("close-after 3"), t), QString());
    QCOMPARE(f.closeAfter(), 3);
    QCOMPARE(simoptions::applyCommand(QStringLiteral("bye"), t), QString());
    QVERIFY(m.byeOnEnd());
    QCOMPARE(simoptions::applyCommand(QStringLiteral("bye off"), t), QString());
    QVERIFY(!m.byeOnEnd());

    // Where to listen is fixed at the start; the rest must be well formed.
    QVERIFY(!simoptions::applyCommand(QStringLiteral("listen 127.0.0.2"), t).isEmpty());
    QVERIFY(!simoptions::applyCommand(QStringLiteral("bye maybe"), t).isEmpty());
    QVERIFY(!simoptions::applyCommand(QStringLiteral("warn"), t).isEmpty());
    QVERIFY(!simoptions::applyCommand(QStringLiteral("warn 1 2"), t).isEmpty());
    QVERIFY(!simoptions::applyCommand(QStringLiteral("frobnicate"), t).isEmpty());
    // Still the start value: "warn 1 2" was refused as a whole and did not apply its first number.
    QCOMPARE(m.warnThreshold(), 154);
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc include after it
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSimWire)
#include "test_sim_wire.moc"
