/*
 * Checks five alarm settings at both ends of their ranges, through two readers and
 * AlarmSettings::valid(). A table row names a setting by its desktop key and its service key.
 * edges() turns each number into text, gives it to desktop() in memory and to service() through a
 * temporary configuration file, and reads the result back with field(). One step outside, the
 * desktop reader keeps the default and logs one line, while the service load fails with one
 * problem.
 */
#include "alarms/AlarmRanges.h"
#include "alarms/AlarmSettings.h"
#include "service/ServiceConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Every alarm setting has one range, and the desktop's [Alarms] and the service's
// [alarms] both take each edge and refuse one step past it. The edges are written out
// here on purpose: a changed range fails this table.
namespace {

// A key without its own branch reads the margin, so a new setting needs a branch here and in
// setField().
double field(const AlarmSettings& s, const QString& key) {
    if (key == u"UnreachableSeconds")
        return s.unreachableSeconds;
    if (key == u"ReminderMinutes")
        return s.reminderMinutes;
    if (key == u"FlappingSwitches")
        return s.flappingSwitches;
    if (key == u"FlappingMinutes")
        return s.flappingMinutes;
    return s.plausibilityMarginCelsius;
}

// int() loses nothing for the whole-number settings, because their edges and steps are whole: 10 -
// 1 stores 9.
void setField(AlarmSettings& s, const QString& key, double value) {
    if (key == u"UnreachableSeconds")
        s.unreachableSeconds = int(value);
    else if (key == u"ReminderMinutes")
        s.reminderMinutes = int(value);
    else if (key == u"FlappingSwitches")
        s.flappingSwitches = int(value);
    else if (key == u"FlappingMinutes")
        s.flappingMinutes = int(value);
    else
        s.plausibilityMarginCelsius = value;
}

struct DesktopRead {
    AlarmSettings settings;
    QStringList lines;
};

// Answers the tested key and nullopt for the rest, which then take their defaults, so a collected
// line belongs to this key.
DesktopRead desktop(const QString& key, const QString& text) {
    DesktopRead out;
    out.settings = AlarmSettings::fromStored(
        [&](const QString& k) { return k == key ? std::optional<QString>(text) : std::nullopt; },
        [&](const QString& line) { out.lines << line; });
    return out;
}

} // namespace

class TestAlarmRanges : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void edges_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("serviceKey");
        QTest::addColumn<double>("lowest");
        QTest::addColumn<double>("highest");
        QTest::addColumn<double>("step"); // the smallest step past an edge that is refused
        QTest::addColumn<QString>("rangeText");
        QTest::newRow("unreachable seconds")
            << "UnreachableSeconds"
            << "unreachable_seconds" << 10.0 << 3600.0 << 1.0 << "10-3600";
        QTest::newRow("reminder minutes") << "ReminderMinutes"
                                          << "reminder_minutes" << 0.0 << 240.0 << 1.0 << "0-240";
        // The margin takes fractions, so its step is finer: 0.49 and 20.01 must be refused.
        QTest::newRow("plausibility margin")
            << "PlausibilityMargin"
            << "plausibility_margin" << 0.5 << 20.0 << 0.01 << "0.5-20";
        QTest::newRow("flapping switches") << "FlappingSwitches"
                                           << "flapping_switches" << 2.0 << 100.0 << 1.0 << "2-100";
        QTest::newRow("flapping minutes") << "FlappingMinutes"
                                          << "flapping_minutes" << 1.0 << 120.0 << 1.0 << "1-120";
    }
    void edges() {
        QFETCH(QString, key);
        QFETCH(QString, serviceKey);
        QFETCH(double, lowest);
        QFETCH(double, highest);
        QFETCH(double, step);
        QFETCH(QString, rangeText);
        // Writes six significant digits, enough for 3601 or 20.01; a step as fine as 20.00001
        // would round back to the edge.
        const auto text = [](double v) { return QString::number(v); };
        for (const double edge : {lowest, highest}) {
            const DesktopRead read = desktop(key, text(edge));
            QCOMPARE(field(read.settings, key), edge);
            QVERIFY(read.lines.isEmpty());
            QVERIFY(read.settings.valid());

            const ConfigLoad load = service(serviceKey, text(edge));
            QVERIFY2(load.ok(), qPrintable(load.report(QStringLiteral("zavd.conf")).join(u'\n')));
            QCOMPARE(field(load.config.alarms, key), edge);
        }
        for (const double past : {lowest - step, highest + step}) {
            const DesktopRead read = desktop(key, text(past));
            QCOMPARE(field(read.settings, key), field(AlarmSettings{}, key));
            QCOMPARE(read.lines.size(), 1);
            // The reader has already put the default in place of the bad value, so valid() is
            // tested on a field written directly.
            AlarmSettings written;
            setField(written, key, past);
            QVERIFY(!written.valid());

            const ConfigLoad load = service(serviceKey, text(past));
            QVERIFY(!load.ok());
            QCOMPARE(load.problems.size(), 1);
            QVERIFY2(load.problems[0].text.contains(rangeText), qPrintable(load.problems[0].text));
        }
    }

private:
    // Truncate drops the value of the previous call. The module section must load without a
    // problem of its own, since edges() expects none at an edge and exactly one past it.
    ConfigLoad service(const QString& key, const QString& value) {
        const QString path = dir_.filePath(QStringLiteral("zavd.conf"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write(QStringLiteral("[module.a]\naddress = 127.0.5.100\n[alarms]\n%1 = %2\n")
                       .arg(key, value)
                       .toUtf8());
        file.close();
        // The empty environment keeps the variables of the running process out of the result.
        return loadConfig(path, QProcessEnvironment());
    }

    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestAlarmRanges)
#include "test_alarmranges.moc"
