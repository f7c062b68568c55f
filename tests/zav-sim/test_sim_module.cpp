/*
 * Hands request texts to SimModule::handle() and checks the reply text and the close flag, with no
 * process or network in between. The table tests come in pairs: the _data function fills the rows,
 * and its partner runs once per row, with a module of its own where it needs one. Readings that
 * would drift are pinned with settle() or fixChannel(), while the drift test moves simulated time
 * itself with advance(). The address change at a restart is covered in two halves, first
 * collecting the written octets in the module, then merging octets into an address with
 * simaddress.
 */
#include "SimAddress.h"
#include "SimModule.h"

#include <QTest>

// The simulated module without sockets: request text in, reply text out.
class TestSimModule : public QObject {
    Q_OBJECT

    // Fixed values so that every reply is known.
    static void settle(SimModule& m) {
        // Calls count channels from 0, requests from 1: the 120 fixed here is what GETSWT1 reports
        // as SWT10120.
        m.fixChannel(0, 120);
        m.fixChannel(1, 121);
        m.fixChannel(2, 122);
        // The three states come back side by side in one reply, SST1 followed by 123.
        m.setSensorStatus(0, 1);
        m.setSensorStatus(1, 2);
        m.setSensorStatus(2, 3);
        m.fixAdc(1234);
    }

private slots:
    void replies_data();
    void replies();
    void setThenGet_data();
    void setThenGet();
    void relaySenses_data();
    void relaySenses();
    void ptcOptionsGiveCodes();
    void driftStaysRealistic();
    void pendingOctets();
    void restartAddress_data();
    void restartAddress();
    void loopbackOnly_data();
    void loopbackOnly();
};

void TestSimModule::replies_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("close");

    // The wire texts are written out here on purpose, not taken from the code.
    QTest::newRow("channel 1") << QByteArray("GETSWT100000") << QByteArray("SWT10120") << false;
    QTest::newRow("channel 2") << QByteArray("GETSWT200000") << QByteArray("SWT20121") << false;
    QTest::newRow("channel 3") << QByteArray("GETSWT300000") << QByteArray("SWT30122") << false;
    QTest::newRow("sensor states") << QByteArray("GETSST100000") << QByteArray("SST1123") << false;
    // After REL1 comes a 0, then one digit for each relay. The two relays have opposite senses, so
    // both off reads as 1 and 0.
    QTest::newRow("relays both off")
        << QByteArray("GETREL100000") << QByteArray("REL1010") << false;
    QTest::newRow("sensor option") << QByteArray("GETSTP100000") << QByteArray("STP10") << false;
    // settle() leaves the thresholds and the sensor option alone, so this row and its neighbours
    // also fix the defaults of a new module: option 0, warning 154, alarm 191.
    QTest::newRow("warning threshold")
        << QByteArray("GETWAR100000") << QByteArray("WAR10154") << false;
    QTest::newRow("alarm threshold")
        << QByteArray("GETALE100000") << QByteArray("ALE10191") << false;
    QTest::newRow("converter") << QByteArray("GETADC400000") << QByteArray("ADC41234") << false;
    QTest::newRow("set option") << QByteArray("SETSTP100004") << QByteArray("STP14") << false;
    // The request carries index 1 and the field 00338; the reply gives the value in four
    // characters, 0338.
    QTest::newRow("set warning") << QByteArray("SETWAR100338") << QByteArray("WAR10338") << false;
    QTest::newRow("set alarm 4 digits")
        << QByteArray("SETALE101003") << QByteArray("ALE11003") << false;
    QTest::newRow("set warning 0") << QByteArray("SETWAR100000") << QByteArray("WAR10000") << false;
    // The zeros may stand before the minus sign: 0000-5 is read as -5 and comes back four
    // characters wide as -005.
    QTest::newRow("set negative warning")
        << QByteArray("SETWAR10000-5") << QByteArray("WAR1-005") << false;
    QTest::newRow("octet 1 of 3 digits")
        << QByteArray("SETDIP100192") << QByteArray("DIP1") << false;
    // An octet request is the index, a fixed 00, then one to three digits: 2, 00 and 5 here. The
    // row without the 00 further down is refused.
    QTest::newRow("octet 2 of 1 digit") << QByteArray("SETDIP2005") << QByteArray("DIP2") << false;
    QTest::newRow("octet 3 zero") << QByteArray("SETDIP3000") << QByteArray("DIP3") << false;
    QTest::newRow("octet 4 255") << QByteArray("SETDIP400255") << QByteArray("DIP4") << false;
    // The one row here that ends the connection, and it does so with an empty reply text.
    QTest::newRow("END closes quietly") << QByteArray("END") << QByteArray() << true;

    // A refused request gets NAK and leaves the connection open, hence false in the rows below.
    const QByteArray nak("NAK");
    QTest::newRow("lower case") << QByteArray("getswt100000") << nak << false;
    QTest::newRow("channel 4") << QByteArray("GETSWT400000") << nak << false;
    QTest::newRow("channel 0") << QByteArray("GETSWT000000") << nak << false;
    // A GET needs its index followed by exactly five zeros. This row has four, the next has six,
    // and the one after has a digit other than zero.
    QTest::newRow("GET field short") << QByteArray("GETSWT10000") << nak << false;
    QTest::newRow("GET field long") << QByteArray("GETSWT1000000") << nak << false;
    QTest::newRow("GET field not zero") << QByteArray("GETSWT100001") << nak << false;
    // Sensor states answer to index 1 and the converter to index 4; other indexes are refused even
    // when the rest is well formed.
    QTest::newRow("sensor states index 2") << QByteArray("GETSST200000") << nak << false;
    QTest::newRow("converter index 1") << QByteArray("GETADC100000") << nak << false;
    QTest::newRow("channel not settable") << QByteArray("SETSWT100100") << nak << false;
    QTest::newRow("octet not readable") << QByteArray("GETDIP100000") << nak << false;
    // Options run from 0 to 4, so this is the first value past the end.
    QTest::newRow("option 5") << QByteArray("SETSTP100005") << nak << false;
    QTest::newRow("threshold letters") << QByteArray("SETWAR1abc") << nak << false;
    QTest::newRow("threshold lone minus") << QByteArray("SETWAR10000-") << nak << false;
    // The value 10000 needs five characters where the reply has four, so 9999 is the largest that
    // can be set.
    QTest::newRow("threshold too wide for a reply") << QByteArray("SETWAR1010000") << nak << false;
    QTest::newRow("octet 256") << QByteArray("SETDIP100256") << nak << false;
    QTest::newRow("octet 5 of 4") << QByteArray("SETDIP500100") << nak << false;
    QTest::newRow("octet without 00") << QByteArray("SETDIP1192") << nak << false;
    QTest::newRow("END with more") << QByteArray("ENDX") << nak << false;
    QTest::newRow("empty") << QByteArray() << nak << false;
    QTest::newRow("text") << QByteArray("HELLO WORLD") << nak << false;
}

void TestSimModule::replies() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(bool, close);
    // Each row gets a new module, so a SET row cannot change what a later row reads.
    SimModule m;
    settle(m);
    const SimModule::Reply r = m.handle(request);
    QCOMPARE(r.text, reply);
    QCOMPARE(r.close, close);
}

void TestSimModule::setThenGet_data() {
    QTest::addColumn<QByteArray>("set");
    QTest::addColumn<QByteArray>("get");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("option 3") << QByteArray("SETSTP100003") << QByteArray("GETSTP100000")
                              << QByteArray("STP13");
    QTest::newRow("warning 5") << QByteArray("SETWAR100005") << QByteArray("GETWAR100000")
                               << QByteArray("WAR10005");
    QTest::newRow("warning 9999") << QByteArray("SETWAR109999") << QByteArray("GETWAR100000")
                                  << QByteArray("WAR19999");
    // The lowest value that fits four characters, the counterpart of 9999 in the row above.
    QTest::newRow("warning -999") << QByteArray("SETWAR10000-999") << QByteArray("GETWAR100000")
                                  << QByteArray("WAR1-999");
    QTest::newRow("alarm 1000") << QByteArray("SETALE101000") << QByteArray("GETALE100000")
                                << QByteArray("ALE11000");
    QTest::newRow("alarm leaves warning")
        << QByteArray("SETALE100400") << QByteArray("GETWAR100000") << QByteArray("WAR10154");
    // The refused rows show that a bad SET leaves the stored value untouched, not merely that it
    // is answered with NAK.
    QTest::newRow("refused option keeps the old one")
        << QByteArray("SETSTP100009") << QByteArray("GETSTP100000") << QByteArray("STP10");
    QTest::newRow("refused warning keeps the old one")
        << QByteArray("SETWAR1012345") << QByteArray("GETWAR100000") << QByteArray("WAR10154");
}

void TestSimModule::setThenGet() {
    QFETCH(QByteArray, set);
    QFETCH(QByteArray, get);
    QFETCH(QByteArray, reply);
    SimModule m;
    // The reply to the SET is not looked at, since replies() covers that. No settle() is needed
    // either, because these rows read back only the option and the thresholds, which do not drift.
    m.handle(set);
    QCOMPARE(m.handle(get).text, reply);
}

void TestSimModule::relaySenses_data() {
    QTest::addColumn<int>("option");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QString>("ptc");
    QTest::addColumn<QString>("held"); // relay 1 and 2: a auto, 1 on, 0 off
    QTest::addColumn<QByteArray>("reply");

    // Thresholds 154 (warning) and 191 (alarm). Relay 1 is "0" when on, relay 2 "1".
    const QList<int> cool{120, 121, 122};
    QTest::newRow("cool: both off") << 0 << cool << "000"
                                    << "aa" << QByteArray("REL1010");
    QTest::newRow("just below warning") << 0 << QList<int>{153, 121, 122} << "000"
                                        << "aa" << QByteArray("REL1010");
    // Reaching the threshold is enough: 154 switches relay 1 on while 153 in the row above does
    // not. Its digit goes from 1 to 0, so REL1010 becomes REL1000.
    QTest::newRow("warning reached") << 0 << QList<int>{154, 121, 122} << "000"
                                     << "aa" << QByteArray("REL1000");
    // 191 is above the warning threshold too, so both relays switch on: 0 for relay 1 and 1 for
    // relay 2.
    QTest::newRow("alarm reached") << 0 << QList<int>{120, 191, 122} << "000"
                                   << "aa" << QByteArray("REL1001");
    QTest::newRow("channel 3 hot, in use") << 0 << QList<int>{120, 121, 200} << "000"
                                           << "aa" << QByteArray("REL1001");
    // The same values as the row above; only option 1 takes channel 3 out of the decision.
    QTest::newRow("channel 3 hot, not in use") << 1 << QList<int>{120, 121, 200} << "000"
                                               << "aa" << QByteArray("REL1010");
    // Option 2 leaves out channel 2 as well, so its 200 has no effect.
    QTest::newRow("channel 2 hot, option 2") << 2 << QList<int>{120, 200, 122} << "000"
                                             << "aa" << QByteArray("REL1010");
    // The ptc text has one digit per channel. With option 3 a tripped channel 3 switches both
    // relays although the temperatures are cool; with option 4 in the next row channel 3 does not
    // count.
    QTest::newRow("PTC tripped") << 3 << cool << "001"
                                 << "aa" << QByteArray("REL1001");
    QTest::newRow("PTC tripped, not in use") << 4 << cool << "001"
                                             << "aa" << QByteArray("REL1010");
    // With a PTC option the fixed temperatures are ignored, even 900, and only the tripped flags
    // matter.
    QTest::newRow("PTC all off") << 3 << QList<int>{900, 900, 900} << "000"
                                 << "aa" << QByteArray("REL1010");
    QTest::newRow("held on while cool") << 0 << cool << "000"
                                        << "11" << QByteArray("REL1001");
    QTest::newRow("held off while hot") << 0 << QList<int>{300, 300, 300} << "000"
                                        << "00" << QByteArray("REL1010");
    // The relays are decided separately: 300 is past both thresholds, yet relay 1 is held off and
    // reads 1, while relay 2 follows the alarm and reads 1 as well.
    QTest::newRow("warning held off, alarm auto") << 0 << QList<int>{300, 121, 122} << "000"
                                                  << "0a" << QByteArray("REL1011");
}

void TestSimModule::relaySenses() {
    QFETCH(int, option);
    QFETCH(QList<int>, values);
    QFETCH(QString, ptc);
    QFETCH(QString, held);
    QFETCH(QByteArray, reply);
    SimModule m;
    QVERIFY(m.setSensorOption(option));
    for (int ch = 0; ch < 3; ++ch) {
        // The table lists values, flags and relays in the order of their zero-based index, so
        // position 0 is channel 1 or relay 1.
        QVERIFY(m.fixChannel(ch, values.at(ch)));
        m.setPtc(ch, ptc.at(ch) == QLatin1Char('1'));
    }
    for (int relay = 0; relay < 2; ++relay) {
        const QChar h = held.at(relay);
        // A letter other than a or 1 counts as off, so a typing mistake in a row would not be
        // noticed here.
        m.setRelayMode(relay, h == QLatin1Char('a')   ? SimModule::RelayMode::Auto
                              : h == QLatin1Char('1') ? SimModule::RelayMode::On
                                                      : SimModule::RelayMode::Off);
    }
    QCOMPARE(m.handle("GETREL100000").text, reply);
}

void TestSimModule::ptcOptionsGiveCodes() {
    SimModule m;
    settle(m);
    m.setPtc(0, true);
    m.setPtc(2, true);
    // Both PTC options report a code instead of a temperature for each channel: 800 for the two
    // tripped ones, 300 for the other. Channel 3 gets its code under option 4 too, where the
    // relays do not use it.
    for (const QByteArray& option : {QByteArray("SETSTP100003"), QByteArray("SETSTP100004")}) {
        QVERIFY(m.handle(option).text.startsWith("STP1"));
        QCOMPARE(m.handle("GETSWT100000").text, QByteArray("SWT10800"));
        QCOMPARE(m.handle("GETSWT200000").text, QByteArray("SWT20300"));
        QCOMPARE(m.handle("GETSWT300000").text, QByteArray("SWT30800"));
    }
    // Back to PT100: the temperatures again.
    m.handle("SETSTP100000");
    // The 120 from settle() is still there, so the codes only replaced it in the replies.
    QCOMPARE(m.handle("GETSWT100000").text, QByteArray("SWT10120"));
}

void TestSimModule::driftStaysRealistic() {
    SimModule a(7);
    SimModule b(7);
    // Only a has a fixed channel; b, with the same seed, drifts freely. The comparison of channel
    // 0 below thus also shows that fixing one channel does not disturb the drift of another.
    a.fixChannel(1, 130);
    const int low = SimModule::deviceFromCelsius(15.0);
    const int high = SimModule::deviceFromCelsius(30.0);
    QSet<int> seen;
    // A day of drift, in seconds.
    for (int s = 0; s < 86400; ++s) {
        a.advance(1.0);
        b.advance(1.0);
        // Channel 1 is left out because it is pinned at 130, which is checked on its own below.
        for (const int ch : {0, 2}) {
            const int v = a.channelValue(ch);
            QVERIFY2(v >= low && v <= high, qPrintable(QString::number(v)));
            seen << v;
        }
        // The converter value may lie up to 20 above the range allowed for the channels, but not
        // below it.
        QVERIFY(a.adcValue() >= low && a.adcValue() <= high + 20);
        QCOMPARE(a.channelValue(1), 130);
        QCOMPARE(b.channelValue(0), a.channelValue(0));
    }
    // It moves, and by more than a rounding step.
    QVERIFY2(seen.size() >= 5, qPrintable(QString::number(seen.size())));
}

void TestSimModule::pendingOctets() {
    SimModule m;
    for (const char* request : {"SETDIP100127", "SETDIP2000", "SETDIP3000", "SETDIP40099"}) {
        QVERIFY(m.handle(request).text.startsWith("DIP"));
    }
    m.handle("SETDIP400256"); // refused: octet 4 stays 99
    // Taking the octets also empties them, as the second call below shows, so one SETDIP sequence
    // serves one restart.
    const SimModule::Octets taken = m.takePendingOctets();
    QCOMPARE(taken.at(0), std::optional<quint8>(127));
    // Comparing with an optional tells a written 0 apart from an octet that was never written.
    QCOMPARE(taken.at(1), std::optional<quint8>(0));
    QCOMPARE(taken.at(2), std::optional<quint8>(0));
    QCOMPARE(taken.at(3), std::optional<quint8>(99));
    // A restart uses them up.
    const SimModule::Octets again = m.takePendingOctets();
    QVERIFY(std::none_of(again.begin(), again.end(), [](auto o) { return o.has_value(); }));
}

void TestSimModule::restartAddress_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QList<int>>("octets"); // -1: not written
    QTest::addColumn<QString>("next");

    QTest::newRow("all four") << "127.0.0.5" << QList<int>{192, 168, 100, 201} << "192.168.100.201";
    QTest::newRow("only the last") << "127.0.0.5" << QList<int>{-1, -1, -1, 77} << "127.0.0.77";
    QTest::newRow("first and third") << "127.0.0.5" << QList<int>{10, -1, 9, -1} << "10.0.9.5";
    // An IPv6 address has no octets to keep, so the three missing ones become 0.
    QTest::newRow("from IPv6 loopback") << "::1" << QList<int>{-1, -1, -1, 8} << "0.0.0.8";
}

void TestSimModule::restartAddress() {
    QFETCH(QString, current);
    QFETCH(QList<int>, octets);
    QFETCH(QString, next);
    SimModule::Octets given;
    for (int i = 0; i < 4; ++i) {
        // A -1 leaves the optional empty, which withOctets() has to treat differently from a
        // written 0.
        if (octets.at(i) >= 0) {
            given.at(std::size_t(i)) = quint8(octets.at(i));
        }
    }
    QCOMPARE(simaddress::withOctets(QHostAddress(current), given), QHostAddress(next));
}

void TestSimModule::loopbackOnly_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("loopback");
    QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
    QTest::newRow("top of 127/8") << "127.255.255.254" << true;
    QTest::newRow("::1") << "::1" << true;
    QTest::newRow("documentation net") << "192.0.2.1" << false;
    QTest::newRow("private LAN") << "192.168.100.5" << false;
    QTest::newRow("any") << "0.0.0.0" << false;
}

void TestSimModule::loopbackOnly() {
    QFETCH(QString, address);
    QFETCH(bool, loopback);
    QCOMPARE(simaddress::isLoopbackHost(QHostAddress(address)), loopback);
}

QTEST_GUILESS_MAIN(TestSimModule)
#include "test_sim_module.moc"
