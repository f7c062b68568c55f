#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "core/Zahlenberechnung.h"

#include <QLocale>
#include <QTest>

// The range check under a German locale: the numeric test takes "," as the decimal
// separator, while the stored value is still read with "." only.
class TestZahlenberechnungGerman : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Set by the test's environment; without it the rows below prove nothing.
        QCOMPARE(QLocale::system().decimalPoint(), QStringLiteral(","));
    }

    void commaSeparator_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result"); // with a valid alarm
        QTest::addColumn<int>("stored");
        QTest::newRow("250,6 is numeric, its value stops at the comma") << "250,6" << 1 << 250;
        QTest::newRow("-0,5") << "-0,5" << 1 << 0;
        QTest::newRow("251,0 is out of range") << "251,0" << 3 << -7;
        QTest::newRow("250.6 is no number here") << "250.6" << 3 << -7;
    }
    void commaSeparator() {
        QFETCH(QString, text);
        QFETCH(int, result);
        QFETCH(int, stored);
        ModuleState state;
        state.WarnThreshold = -7;
        Zahlenberechnung(state, EventLog(state), text, QStringLiteral("90"));
        QCOMPARE(int(state.RangeResult), result);
        QCOMPARE(int(state.WarnThreshold), stored);
    }
};

QTEST_GUILESS_MAIN(TestZahlenberechnungGerman)
#include "test_zahlenberechnung_de.moc"
