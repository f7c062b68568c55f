// The tray tip's lines from a snapshot and the display unit, built without a window.
#include "app/TrayTip.h"

#include <QtTest>

namespace {
// The time is simply now, since no expected line depends on it; a row varies only option, values
// and link.
Snapshot snapshot(quint8 option, std::array<qint16, 3> values,
                  Snapshot::Link link = Snapshot::Link::Ok) {
    Snapshot s;
    s.time = QDateTime::currentDateTime();
    s.link = link;
    s.sensorOption = option;
    s.deviceValue = values;
    s.sensorStatus = {1, 1, 1};
    return s;
}

const QString Fixed = QStringLiteral("ZAV - Links öffnen / Rechts schließen");
} // namespace

// Lets a whole Snapshot be a column of the data table.
Q_DECLARE_METATYPE(Snapshot)

class TestTrayTip : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void beforeTheFirstSnapshot();
};

void TestTrayTip::lines_data() {
    QTest::addColumn<Snapshot>("latest");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QStringList>("expected"); // the lines after the fixed text

    // The option picks both the sensor type and the number of channels shown: 0, 1 and 2 give
    // three, two and one PT100, while 3 and 4 give three and two PTC.
    QTest::newRow("Celsius, three PT100")
        << snapshot(0, {300, 375, 0}) << 0
        << QStringList{"Channel 1: 70 °C", "Channel 2: 90 °C", "Channel 3: -12 °C"};
    // 300 reads 157 °F, not the 158 that converting the rounded 70 °C would give, so the value
    // must not be rounded before it is converted. The 999 belongs to an unused channel and must
    // not appear.
    QTest::newRow("Fahrenheit, two PT100") << snapshot(1, {300, 375, 999}) << 1
                                           << QStringList{"Channel 1: 157 °F", "Channel 2: 194 °F"};
    QTest::newRow("Kelvin, one PT100")
        << snapshot(2, {0, 375, 375}) << 2 << QStringList{"Channel 1: 261 K"};
    QTest::newRow("unknown unit: unconverted, no suffix")
        << snapshot(2, {300, 0, 0}) << 7 << QStringList{"Channel 1: 300"};
    // For a PTC 800 reads ON and 300 reads OFF; 500 is neither and gives dashes rather than a
    // guess.
    QTest::newRow("PTC on three, a code that is neither")
        << snapshot(3, {800, 300, 500}) << 0
        << QStringList{"Channel 1: ON", "Channel 2: OFF", "Channel 3: ---"};
    QTest::newRow("PTC on two, unit ignored")
        << snapshot(4, {300, 800, 800}) << 1 << QStringList{"Channel 1: OFF", "Channel 2: ON"};
    QTest::newRow("no channel in use") << snapshot(5, {300, 300, 300}) << 0 << QStringList{};
    QTest::newRow("link lost") << snapshot(0, {300, 300, 300}, Snapshot::Link::Lost) << 0
                               << QStringList{"no data"};
    QTest::newRow("link paused") << snapshot(3, {800, 800, 800}, Snapshot::Link::Paused) << 0
                                 << QStringList{"no data"};
}

void TestTrayTip::lines() {
    QFETCH(Snapshot, latest);
    QFETCH(int, unit);
    QFETCH(QStringList, expected);
    // With no expected lines the join yields the fixed text alone, without a trailing line break.
    QCOMPARE(trayTipText(latest, quint8(unit)), (QStringList{Fixed} + expected).join(u'\n'));
}

void TestTrayTip::beforeTheFirstSnapshot() {
    // No snapshot yet is not a lost link: the tip stays at the fixed text and does not say "no
    // data".
    QCOMPARE(trayTipText(std::nullopt, 0), Fixed);
}

QTEST_APPLESS_MAIN(TestTrayTip)
#include "test_traytip.moc"
