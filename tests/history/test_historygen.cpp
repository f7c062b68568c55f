/*
 * Runs the history generator as a separate process and reads its files back with the program's own
 * reader. A good run must give day files without a skipped line, in rising time order, with the
 * warnings, alarms, sensor faults, lost links and pauses counted during the read. A bad run must
 * end with exit code 2 and leave nothing at the target path.
 */
#include "history/HistoryFiles.h"
#include "history/HistoryReader.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// With ZAV_BUILD_DIR unset this becomes a path in the root folder; initTestCase() then fails and
// shows it.
QString generator() {
    return qEnvironmentVariable("ZAV_BUILD_DIR") + QStringLiteral("/zav-history-gen");
}

// Gives the program's exit code, or -1 when it does not start, crashes or is not done within 100
// s. So a crash cannot pass for the refusal code 2.
int run(const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(generator(), args);
    if (!p.waitForFinished(100000))
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
} // namespace

// The generator writes files the reader takes whole, with every kind of episode the
// trend window must show.
class TestHistoryGen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(QFileInfo(generator()).isExecutable(), qPrintable(generator()));
    }

    void twoDays() {
        QTemporaryDir dir;
        QByteArray out;
        // Folder, days, seconds per cycle and module index, in this order.
        QCOMPARE(run({dir.path(), QStringLiteral("2"), QStringLiteral("4.5"), QStringLiteral("3")},
                     &out),
                 0);
        const auto files = history::listDayFiles(dir.path(), 3);
        QVERIFY(files.size() == 2 || files.size() == 3); // two days reach into a third date
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), int(files.size()));

        qint64 warning = 0, alarm = 0, fault = 0, lost = 0, paused = 0, ok = 0;
        qint64 previous = 0;
        bool ordered = true;
        const std::atomic_bool cancel = false;
        const HistoryReadResult result = history::readHistory(
            {dir.path(), 3, 0, std::numeric_limits<qint64>::max()},
            [&](const HistorySample& s) {
                // Two samples with the same time count as disorder too.
                ordered = ordered && s.msecs > previous;
                previous = s.msecs;
                ok += s.link == Snapshot::Link::Ok;
                lost += s.link == Snapshot::Link::Lost;
                paused += s.link == Snapshot::Link::Paused;
                warning += s.warningRelay;
                alarm += s.alarmRelay;
                // Rows without a link are left out, as they carry no status of their own and would
                // otherwise count as faults.
                fault += s.sensorStatus != std::array<quint8, 3>{1, 1, 1} &&
                         s.link == Snapshot::Link::Ok;
            },
            cancel);
        QCOMPARE(result.skipped, qint64(0));
        QVERIFY(ordered);
        // The count the generator prints has to be the count the reader finds, lost and paused
        // rows included.
        QVERIFY(out.startsWith(QByteArray::number(result.samples) + " lines"));
        // 38 400 cycles in two days, less the silences of lost links and pauses.
        QVERIFY2(ok > 35000 && ok < 38500, qPrintable(QString::number(ok)));
        QCOMPARE(lost, qint64(2));
        QCOMPARE(paused, qint64(1));
        QVERIFY(warning > alarm && alarm > 0);
        QVERIFY(fault > 0);

        qint64 bytes = 0;
        for (const auto& f : files)
            bytes += QFileInfo(f.path).size();
        qInfo("%lld bytes a day at a 4.5 s cycle", static_cast<long long>(bytes / 2));
    }

    void refusesBadArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("three") << QStringList{"x", "1", "4"};
        QTest::newRow("no days") << QStringList{"x", "0", "4", "1"};
        QTest::newRow("cycle too short") << QStringList{"x", "1", "0.1", "1"};
        QTest::newRow("index 256") << QStringList{"x", "1", "4", "256"};
        QTest::newRow("days not a number") << QStringList{"x", "many", "4", "1"};
    }
    void refusesBadArguments() {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        // Moves the target into the temporary folder, where a later exists() can show that a
        // refused call created nothing.
        args[0] = dir.filePath(args[0]);
        QCOMPARE(run(args), 2);
        QVERIFY(!QFileInfo::exists(args[0]));
    }
};

QTEST_GUILESS_MAIN(TestHistoryGen)
#include "test_historygen.moc"
