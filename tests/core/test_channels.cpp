/*
 * Pins how an option number maps to channel kinds and how a sensor digit maps to a fault flag.
 * Each data function fills rows that Qt Test feeds one at a time to the test of the same name
 * without _data. For one option, the kinds, the channel count and the PT100 flag must all match
 * the same row.
 */
#include "core/Channels.h"

#include <QTest>

using sensors::ChannelKind;
// Lets ChannelKind travel through QVariant, which addColumn and QFETCH rely on, so it has to stand
// before their first use with this type.
Q_DECLARE_METATYPE(ChannelKind)

// Options as the module's manual numbers them from 0: PT100 on 1-3, 1-2, 1; PTC on
// 1-3, 1-2. Everything else puts no channel in use and counts as PTC.
class TestChannels : public QObject {
    Q_OBJECT
private slots:
    void option_data() {
        QTest::addColumn<int>("option");
        QTest::addColumn<ChannelKind>("first");
        QTest::addColumn<ChannelKind>("second");
        QTest::addColumn<ChannelKind>("third");
        QTest::addColumn<int>("inUse");
        QTest::addColumn<bool>("pt100");
        constexpr auto Pt = ChannelKind::Pt100;
        constexpr auto Ptc = ChannelKind::Ptc;
        constexpr auto No = ChannelKind::Unused;
        QTest::newRow("0: PT100 1-3") << 0 << Pt << Pt << Pt << 3 << true;
        QTest::newRow("1: PT100 1-2") << 1 << Pt << Pt << No << 2 << true;
        QTest::newRow("2: PT100 1") << 2 << Pt << No << No << 1 << true;
        QTest::newRow("3: PTC 1-3") << 3 << Ptc << Ptc << Ptc << 3 << false;
        QTest::newRow("4: PTC 1-2") << 4 << Ptc << Ptc << No << 2 << false;
        QTest::newRow("5: unknown") << 5 << No << No << No << 0 << false;
        QTest::newRow("9: unknown") << 9 << No << No << No << 0 << false;
        // The largest value a quint8 holds, so the conversion in option() leaves it unchanged.
        QTest::newRow("255: unknown") << 255 << No << No << No << 0 << false;
    }
    void option() {
        QFETCH(int, option);
        QFETCH(ChannelKind, first);
        QFETCH(ChannelKind, second);
        QFETCH(ChannelKind, third);
        QFETCH(int, inUse);
        QFETCH(bool, pt100);
        const auto o = quint8(option);
        QCOMPARE(sensors::channelKind(o, 0), first);
        QCOMPARE(sensors::channelKind(o, 1), second);
        QCOMPARE(sensors::channelKind(o, 2), third);
        // There are three channels: none before the first or after the third.
        QCOMPARE(sensors::channelKind(o, -1), ChannelKind::Unused);
        QCOMPARE(sensors::channelKind(o, 3), ChannelKind::Unused);
        QCOMPARE(sensors::channelsInUse(o), inUse);
        QCOMPARE(sensors::isPt100(o), pt100);
        // Two arguments, split at the comma: "option below OptionCount" must equal "inUse above
        // 0". Option 4 gives true for both and option 5 false for both, which fixes OptionCount at
        // 5.
        QCOMPARE(option<sensors::OptionCount, inUse> 0);
    }

    void sensorFault_data() {
        QTest::addColumn<int>("digit");
        QTest::addColumn<bool>("fault");
        QTest::newRow("0: none yet") << 0 << false;
        QTest::newRow("1: ok") << 1 << false;
        QTest::newRow("2: wire breakage") << 2 << true;
        QTest::newRow("3: short circuit") << 3 << true;
        // An unlisted digit counts as no fault, so the check can't be a plain "greater than 1".
        QTest::newRow("4: unknown") << 4 << false;
    }
    void sensorFault() {
        QFETCH(int, digit);
        QFETCH(bool, fault);
        QCOMPARE(sensors::isSensorFault(quint8(digit)), fault);
    }
};

QTEST_APPLESS_MAIN(TestChannels)
#include "test_channels.moc"
