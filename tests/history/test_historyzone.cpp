#include "Snapshots.h"
#include "history/HistoryCsv.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryTime.h"
#include "history/LocalTimeCache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <ctime>

namespace {
constexpr qint64 Minute = 60'000;

qint64 utcMs(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

QList<QByteArray> linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
} // namespace

// The day files' dates and time column, worked out from an offset held between the
// zone's transitions, against the zone asked for every instant; and the recorder in
// the system's own zone, here Berlin, over both changes of the clocks and midnights.
class TestHistoryZone : public QObject {
    Q_OBJECT
private slots:
    // Every instant gives the text and the date the zone itself gives: on each side of
    // every transition and every local midnight of the range, and every few minutes
    // between, forwards and then backwards (a clock set back) through the same cache.
    void sameAsTheZone_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        const auto year = [](const char* name, const char* zone) {
            QTest::newRow(name) << QByteArray(zone) << QStringLiteral("2026-01-01T00:00:00Z")
                                << QStringLiteral("2027-01-01T00:00:00Z");
        };
        year("Berlin", "Europe/Berlin");
        year("New York, behind UTC", "America/New_York");
        year("St. John's, half hours behind", "America/St_Johns");
        year("Lord Howe, a half-hour change", "Australia/Lord_Howe");
        year("Kathmandu, +05:45", "Asia/Kathmandu");
        year("Chatham, +12:45 and +13:45", "Pacific/Chatham");
        year("Santiago, changes at midnight", "America/Santiago");
        year("Casablanca, changes for Ramadan", "Africa/Casablanca");
        year("UTC, no transitions", "UTC");
        QTest::newRow("Apia skips 2011-12-30")
            << QByteArray("Pacific/Apia") << QStringLiteral("2011-12-25T00:00:00Z")
            << QStringLiteral("2012-01-05T00:00:00Z");
        QTest::newRow("Berlin in 1893, from local mean time")
            << QByteArray("Europe/Berlin") << QStringLiteral("1893-03-25T00:00:00Z")
            << QStringLiteral("1893-04-05T00:00:00Z");
    }
    void sameAsTheZone() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, from);
        QFETCH(QString, to);
        const QTimeZone tz(zone);
        if (!tz.isValid())
            QSKIP("zone not in this system's time zone data");
        const qint64 start = QDateTime::fromString(from, Qt::ISODate).toMSecsSinceEpoch();
        const qint64 end = QDateTime::fromString(to, Qt::ISODate).toMSecsSinceEpoch();

        QList<qint64> instants;
        // An odd step, so the instants fall on every second and millisecond of a minute.
        for (qint64 t = start; t < end; t += 7 * Minute + 13'457)
            instants << t;
        const QDateTime startAt = QDateTime::fromMSecsSinceEpoch(start, QTimeZone::utc());
        const QDateTime endAt = QDateTime::fromMSecsSinceEpoch(end, QTimeZone::utc());
        for (const auto& transition : tz.transitions(startAt, endAt)) {
            const qint64 at = transition.atUtc.toMSecsSinceEpoch();
            instants << at - 1 << at << at + 1;
        }
        for (QDate day = startAt.toTimeZone(tz).date(); day <= endAt.toTimeZone(tz).date();
             day = day.addDays(1)) {
            const qint64 midnight = QDateTime(day, QTime(0, 0), tz).toMSecsSinceEpoch();
            instants << midnight - 1 << midnight << midnight + 1;
        }
        std::sort(instants.begin(), instants.end());
        QList<qint64> there = instants;
        std::reverse(there.begin(), there.end());
        instants += there;

        history::LocalTimeCache cache(tz);
        for (const qint64 t : instants) {
            const QDateTime instant = QDateTime::fromMSecsSinceEpoch(t, QTimeZone::utc());
            const QByteArray expected = history::timeText(instant, tz);
            QCOMPARE(cache.timeText(t), expected);
            QCOMPARE(cache.date(t), instant.toTimeZone(tz).date());
        }
    }

    // The recorder in the system's zone (the default), through the nights of both
    // changes of the clocks: a file per local day begun at local midnight, the hour
    // skipped in spring, the hour shown twice in autumn told apart by its offset.
    void recorderAcrossTheChanges() {
        QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Berlin"));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("history"));
        qint64 now = 0;
        HistoryRecorder::Setup setup;
        setup.folder = folder;
        setup.keepDays = 0;
        HistoryRecorder recorder(setup, [&now] { return QDateTime::fromMSecsSinceEpoch(now); }, {});

        // Each night from 22:00 local to 04:00 local the next day, as the program's
        // snapshots come: in local time.
        QList<qint64> nights;
        for (const char* evening : {"2026-03-28T21:00:00.000Z", "2026-10-24T20:00:00.000Z"})
            for (qint64 t = utcMs(evening); t < utcMs(evening) + 6 * 60 * Minute;
                 t += 10 * Minute + 123)
                nights << t;
        for (const qint64 t : nights) {
            now = t;
            recorder.take(okSnapshot(QDateTime::fromMSecsSinceEpoch(t)));
        }

        QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
        QCOMPARE(names, (QStringList{"ZAV1_2026-03-28.csv", "ZAV1_2026-03-29.csv",
                                     "ZAV1_2026-10-24.csv", "ZAV1_2026-10-25.csv"}));
        // The lines as the zone gives them one by one, day by day.
        QMap<QString, QList<QByteArray>> expected;
        for (const qint64 t : nights) {
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(t);
            expected[QStringLiteral("ZAV1_%1.csv").arg(local.date().toString(Qt::ISODate))]
                << history::csvLine(okSnapshot(local), berlin()).chopped(1);
        }
        for (const QString& name : names) {
            const QList<QByteArray> lines = linesOf(QDir(folder).filePath(name));
            QVERIFY(!lines.isEmpty());
            QCOMPARE(lines.first(), QByteArray(history::HeaderLine));
            QCOMPARE(lines.mid(1), expected.value(name));
        }
        // Around each change, as the clock on the wall reads and with the offset.
        const auto timesOf = [&](const char* name) {
            QList<QByteArray> times;
            for (const QByteArray& line : linesOf(QDir(folder).filePath(QLatin1String(name))))
                times << line.left(line.indexOf(','));
            return times;
        };
        const QList<QByteArray> spring = timesOf("ZAV1_2026-03-29.csv");
        QCOMPARE(spring.value(1), "2026-03-29T00:00:01.476+01:00"); // the first after midnight
        const auto springAt = spring.indexOf("2026-03-29T01:50:02.829+01:00");
        QVERIFY(springAt > 0);
        QCOMPARE(spring.value(springAt + 1), "2026-03-29T03:00:02.952+02:00");
        const QList<QByteArray> autumn = timesOf("ZAV1_2026-10-25.csv");
        const auto firstTime = autumn.indexOf("2026-10-25T02:50:03.567+02:00");
        QVERIFY(firstTime > 0);
        QCOMPARE(autumn.value(firstTime + 1), "2026-10-25T02:00:03.690+01:00");
        // 02:50 twice, once in summer time and once in winter time.
        QCOMPARE(autumn.count("2026-10-25T02:50:03.567+02:00"), 1);
        QCOMPARE(autumn.count("2026-10-25T02:50:04.305+01:00"), 1);
        QCOMPARE(timesOf("ZAV1_2026-10-24.csv").last(), "2026-10-24T23:50:01.353+02:00");
        QCOMPARE(autumn.value(1), "2026-10-25T00:00:01.476+02:00");
    }
};

int main(int argc, char* argv[]) {
    // The system's zone for the recorder's default, set before Qt first asks for it.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QCoreApplication app(argc, argv);
    TestHistoryZone test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_historyzone.moc"
