#include "Snapshots.h"
#include "history/HistoryCsv.h"
#include "history/HistoryFiles.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "history/Retention.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {
const QByteArray Header = QByteArray(history::HeaderLine) + '\n';

// A file that can't be opened reads as empty, so a missing file and an empty one look alike here.
// Comparisons with text that begins with the header still fail for both.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check in here returns from this helper alone: the test is marked as failed, but its
// caller runs on. Without the text flag the bytes go out unchanged, which the CR LF and cut-off
// cases rely on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// No file of the process may grow past `bytes` while engaged (RLIMIT_FSIZE, SIGXFSZ
// ignored): writes fail with EFBIG, as they would on a full disk, and one across the
// limit is cut short there.
class FileGrowthStop {
public:
    bool engage(rlim_t bytes = 0) {
        if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0)
            return false;
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_;
        none.rlim_cur = bytes;
        engaged_ = ::setrlimit(RLIMIT_FSIZE, &none) == 0;
        return engaged_;
    }
    void release() {
        if (engaged_)
            ::setrlimit(RLIMIT_FSIZE, &saved_);
        engaged_ = false;
    }
    ~FileGrowthStop() { release(); }

private:
    rlimit saved_{};
    bool engaged_ = false;
};

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The text ends with its own line break, so expected files are built by plain joining. It comes
// from the formatter itself, so these tests mainly check where lines go; the offset checks in
// oneFilePerLocalDay look at the text too.
QByteArray lineOf(const Snapshot& s) {
    return history::csvLine(s, berlin());
}

// Names in the history folder that are not the module's day files.
QStringList foreignNames() {
    // Each name misses the pattern in its own way: another module number, one that merely begins
    // with 1, an extra ending, month 13, a counter of 1 or with a leading zero, no date, lower
    // case. The valid dates are far beyond 90 days before 2026-12-20, so age would not spare these
    // files.
    return {"ZAV2_2026-01-01.csv",
            "ZAV11_2026-01-01.csv",
            "ZAV1_2026-01-01.csv.bak",
            "ZAV1_2026-13-01.csv",
            "ZAV1_2026-01-01-1.csv",
            "ZAV1_2026-01-01-02.csv",
            "ZAV1_old.csv",
            "notes.txt",
            "zav1_2026-01-01.csv"};
}
} // namespace

class TestHistoryStore : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir;
    // Filled through the callback from reporter(), which holds a pointer to this object. The tests
    // count its entries to prove that repeated failures stay quiet.
    QStringList reports;

    // Two levels below the temporary directory and not created by init(). Tests can therefore see
    // the folder being made, or block it by putting a file at "ZAV".
    QString folder() const { return dir->filePath(QStringLiteral("ZAV/history")); }
    QString pathOf(const char* name) const { return folder() + u'/' + QLatin1String(name); }
    HistoryStore::FailureReport reporter() {
        return [this](const QString& message) { reports << message; };
    }
    // Module 1 is why the expected names begin with "ZAV1_". Each call gives a new store that
    // remembers nothing of earlier ones, which is how a restart is imitated.
    std::unique_ptr<HistoryStore> store() {
        return std::make_unique<HistoryStore>(folder(), quint8(1), berlin(), reporter());
    }

private slots:
    // Qt Test calls this before each test function and again before each data row. Replacing the
    // pointer destroys the previous directory object, which removes its files, so rows can't see
    // each other's leftovers.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        reports.clear();
    }

    // The folder is made; one file per local day, header first; the night the clocks go
    // back stays in one file.
    void oneFilePerLocalDay() {
        const auto s = store();
        const Snapshot evening = okSnapshot(berlinTime("2026-10-24T23:59:58.000"));
        // Given in UTC because 02:30 occurs twice that night: 00:30Z is 02:30 at +02:00, and
        // 01:30Z is 02:30 at +01:00. A local time alone could not tell the two apart.
        const Snapshot night1 =
            okSnapshot(QDateTime::fromString("2026-10-25T00:30:00Z", Qt::ISODate));
        const Snapshot night2 =
            okSnapshot(QDateTime::fromString("2026-10-25T01:30:00Z", Qt::ISODate));
        // A snapshot without a link gets a line as well, and at one millisecond before midnight it
        // still belongs to the 25th.
        const Snapshot lost =
            linkSnapshot(berlinTime("2026-10-25T23:59:59.999"), Snapshot::Link::Lost);
        const Snapshot nextDay = okSnapshot(berlinTime("2026-10-26T00:00:00.000"));
        for (const Snapshot& snap : {evening, night1, night2, lost, nextDay})
            QVERIFY(s->append(snap));
        QCOMPARE(s->currentPath(), pathOf("ZAV1_2026-10-26.csv"));
        QCOMPARE(bytesOf(pathOf("ZAV1_2026-10-24.csv")), Header + lineOf(evening));
        QCOMPARE(bytesOf(pathOf("ZAV1_2026-10-25.csv")),
                 Header + lineOf(night1) + lineOf(night2) + lineOf(lost));
        QVERIFY(lineOf(night1).startsWith("2026-10-25T02:30:00.000+02:00,"));
        QVERIFY(lineOf(night2).startsWith("2026-10-25T02:30:00.000+01:00,"));
        QCOMPARE(bytesOf(pathOf("ZAV1_2026-10-26.csv")), Header + lineOf(nextDay));
        // Three local days, three files: the repeated hour must not have begun a "-2" file.
        QCOMPARE(QDir(folder()).entryList(QDir::Files).size(), 3);
        QVERIFY(reports.isEmpty());
    }

    // What a file of the day already holds decides where the next line goes.
    void fileOfTheDayThere_data() {
        QTest::addColumn<QByteArray>("base");     // ZAV1_2026-12-20.csv before, empty: none
        QTest::addColumn<QByteArray>("second");   // ..._2026-12-20-2.csv before, empty: none
        QTest::addColumn<QString>("written");     // the file the line goes to
        QTest::addColumn<QByteArray>("expected"); // its bytes after, %L the new line
        const QByteArray earlier =
            lineOf(okSnapshot(berlinTime("2026-12-20T08:00:00.000"), 200, 201, 202));
        // Stands for a file whose first line differs from the current header. Such a file must
        // keep its bytes, so the new line has to go to the next numbered file.
        const QByteArray old = "time,ip,value\n2026-12-20T07:00:00,1.2.3.4,17\n";
        QTest::newRow("restart: appended, one header")
            << Header + earlier << QByteArray() << "ZAV1_2026-12-20.csv" << Header + earlier + "%L";
        // The first 40 bytes of a line imitate a write that was cut short. The fragment is kept,
        // and the added line break stops the new line from being glued to it.
        QTest::newRow("half line: line break first")
            << Header + earlier.first(40) << QByteArray() << "ZAV1_2026-12-20.csv"
            << Header + earlier.first(40) + "\n%L";
        // The first line matches but lacks its line break, so the store completes it in place and
        // doesn't begin a second file.
        QTest::newRow("header alone, cut before its line end")
            << QByteArray(history::HeaderLine) << QByteArray() << "ZAV1_2026-12-20.csv"
            << Header + "%L";
        QTest::newRow("older layout: -2 begun")
            << old << QByteArray() << "ZAV1_2026-12-20-2.csv" << Header + "%L";
        QTest::newRow("header with CR LF is another layout")
            << QByteArray(history::HeaderLine) + "\r\n"
            << QByteArray() << "ZAV1_2026-12-20-2.csv" << Header + "%L";
        QTest::newRow("older layout twice: -3")
            << old << old << "ZAV1_2026-12-20-3.csv" << Header + "%L";
        QTest::newRow("older layout, then ours: -2 appended")
            << old << Header + earlier << "ZAV1_2026-12-20-2.csv" << Header + earlier + "%L";
    }
    void fileOfTheDayThere() {
        // An empty base or second means that the file is not created at all, not that it exists
        // with no bytes.
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, second);
        QFETCH(QString, written);
        QFETCH(QByteArray, expected);
        QVERIFY(QDir().mkpath(folder()));
        if (!base.isEmpty())
            writeFile(pathOf("ZAV1_2026-12-20.csv"), base);
        if (!second.isEmpty())
            writeFile(pathOf("ZAV1_2026-12-20-2.csv"), second);
        const Snapshot now = okSnapshot(berlinTime("2026-12-20T14:03:07.412"));
        // The store is created after the files are in place, so its choice can rest only on what
        // it finds on disk.
        QVERIFY(store()->append(now));
        QCOMPARE(bytesOf(folder() + u'/' + written), expected.replace("%L", lineOf(now)));
        // Files of other layouts are never written to.
        if (!base.isEmpty() && written != u"ZAV1_2026-12-20.csv")
            QCOMPARE(bytesOf(pathOf("ZAV1_2026-12-20.csv")), base);
        if (!second.isEmpty() && written != u"ZAV1_2026-12-20-2.csv")
            QCOMPARE(bytesOf(pathOf("ZAV1_2026-12-20-2.csv")), second);
    }

    // A failing write is reported once a day, and the next day again; each later
    // snapshot tries anew, so the store mends itself when the cause goes.
    void failureReportedOncePerDay_data() {
        QTest::addColumn<QString>("cause");
        QTest::newRow("folder cannot be made") << "folder";
        QTest::newRow("disk full") << "disk full";
    }
    void failureReportedOncePerDay() {
        QFETCH(QString, cause);
        FileGrowthStop noFileGrowth;
        QString expectedInReport;
        if (cause == u"folder") {
            // A file where a parent folder should be stops even root.
            writeFile(dir->filePath(QStringLiteral("ZAV")), "not a folder");
            expectedInReport = folder();
        } else {
            // Every write fails as on a full disk; a link to /dev/full would be refused
            // as no plain file.
            QVERIFY(QDir().mkpath(folder()));
            QVERIFY(noFileGrowth.engage());
            expectedInReport =
                pathOf("ZAV1_2026-12-20.csv") + QStringLiteral(": ") + systemText(EFBIG);
        }
        const auto s = store();
        for (const char* time :
             {"2026-12-20T14:00:00.000", "2026-12-20T14:00:04.500", "2026-12-20T23:59:59.000"})
            QVERIFY(!s->append(okSnapshot(berlinTime(time))));
        QCOMPARE(reports.size(), 1);
        QVERIFY2(reports[0].startsWith(u"History not written: ") &&
                     reports[0].contains(expectedInReport),
                 qPrintable(reports[0]));
        QVERIFY(!s->append(okSnapshot(berlinTime("2026-12-21T00:00:01.000"))));
        QVERIFY(!s->append(okSnapshot(berlinTime("2026-12-21T00:00:05.000"))));
        QCOMPARE(reports.size(), 2);

        // The cause gone, the same store writes again: a lost row from the first
        // moment not written marks the gap, and the time lost is told.
        if (cause == u"folder")
            QVERIFY(QFile::remove(dir->filePath(QStringLiteral("ZAV"))));
        else
            noFileGrowth.release();
        const Snapshot later = okSnapshot(berlinTime("2026-12-21T00:00:09.500"));
        QVERIFY(s->append(later));
        const QByteArray gap =
            lineOf(linkSnapshot(berlinTime("2026-12-20T14:00:00.000"), Snapshot::Link::Lost));
        QCOMPARE(bytesOf(pathOf("ZAV1_2026-12-21.csv")), Header + gap + lineOf(later));
        QCOMPARE(reports.size(), 3);
        QVERIFY2(reports[2].startsWith(u"History written again: 36010 s not written since "
                                       u"2026-12-20T14:00:00.000+01:00") &&
                     reports[2].contains(pathOf("ZAV1_2026-12-21.csv")),
                 qPrintable(reports[2]));
        QVERIFY(s->append(okSnapshot(berlinTime("2026-12-21T00:00:14.500"))));
        QCOMPARE(reports.size(), 3);
    }

    // A write the disk cuts short is cut off again: the file ends in a whole line, and
    // the next line, once there is room, starts one of its own after the gap row.
    void shortWriteLeavesNoPartOfALine_data() {
        QTest::addColumn<bool>("inHeader");
        QTest::newRow("cut in a line") << false;
        QTest::newRow("cut in a new file's header") << true;
    }
    void shortWriteLeavesNoPartOfALine() {
        QFETCH(bool, inHeader);
        FileGrowthStop diskFull;
        const auto s = store();
        const Snapshot first = okSnapshot(berlinTime("2026-12-20T14:00:00.000"));
        QByteArray before;
        if (!inHeader) {
            QVERIFY(s->append(first));
            before = Header + lineOf(first);
        }
        const QString path = pathOf("ZAV1_2026-12-20.csv");
        if (inHeader)
            QVERIFY(QDir().mkpath(folder()));
        QVERIFY(diskFull.engage(rlim_t(before.size() + 20)));
        for (const char* time : {"2026-12-20T14:00:04.500", "2026-12-20T14:00:09.000"}) {
            QVERIFY(!s->append(okSnapshot(berlinTime(time))));
            QCOMPARE(bytesOf(path), before);
        }
        QCOMPARE(reports.size(), 1);
        // The system's reason, as a full disk's would be, never "Unknown error".
        QVERIFY2(reports[0].endsWith(QStringLiteral(": ") + systemText(EFBIG)),
                 qPrintable(reports[0]));

        diskFull.release();
        const Snapshot later = okSnapshot(berlinTime("2026-12-20T14:01:30.000"));
        QVERIFY(s->append(later));
        const QByteArray gap =
            lineOf(linkSnapshot(berlinTime("2026-12-20T14:00:04.500"), Snapshot::Link::Lost));
        QCOMPARE(bytesOf(path), (inHeader ? Header : before) + gap + lineOf(later));
        QCOMPARE(reports.size(), 2);
        QVERIFY2(reports[1].startsWith(u"History written again: 86 s not written since "
                                       u"2026-12-20T14:00:04.500+01:00"),
                 qPrintable(reports[1]));
    }

    // Files more than keepDays old go; the store's own names only, of its own module.
    void retention_data() {
        QTest::addColumn<int>("keepDays");
        QTest::addColumn<QStringList>("left");
        const QStringList foreign = foreignNames();
        QTest::newRow("90 days") << 90
                                 << foreign + QStringList{"ZAV1_2026-09-21.csv",
                                                          "ZAV1_2026-09-21-2.csv",
                                                          "ZAV1_2026-12-20.csv"};
        QTest::newRow("1 day") << 1 << foreign + QStringList{"ZAV1_2026-12-20.csv"};
        QTest::newRow("0 keeps all")
            << 0 << foreign + QStringList{"ZAV1_2025-12-20.csv",   "ZAV1_2026-09-20.csv",
                                          "ZAV1_2026-09-20-2.csv", "ZAV1_2026-09-21.csv",
                                          "ZAV1_2026-09-21-2.csv", "ZAV1_2026-12-20.csv"};
    }
    void retention() {
        QFETCH(int, keepDays);
        QFETCH(QStringList, left);
        QVERIFY(QDir().mkpath(folder()));
        const QStringList own{"ZAV1_2025-12-20.csv",   "ZAV1_2026-09-20.csv",
                              "ZAV1_2026-09-20-2.csv", "ZAV1_2026-09-21.csv",
                              "ZAV1_2026-09-21-2.csv", "ZAV1_2026-12-20.csv"};
        for (const QString& name : own + foreignNames())
            writeFile(folder() + u'/' + name, "x\n");
        // 2026-09-21 is 90 days before 2026-12-20. The count asked before saving a
        // retention is what it then deletes, and deletes nothing itself.
        const int counted =
            history::countExpiredDayFiles(folder(), 1, QDate(2026, 12, 20), keepDays);
        QCOMPARE(QDir(folder()).entryList(QDir::Files).size(), (own + foreignNames()).size());
        const int removed = history::pruneDayFiles(folder(), 1, QDate(2026, 12, 20), keepDays);
        QCOMPARE(counted, removed);
        QCOMPARE(removed, int((own + foreignNames()).size() - left.size()));
        QStringList expected = left;
        expected.sort();
        QCOMPARE(QDir(folder()).entryList(QDir::Files, QDir::Name), expected);
    }

    // The recorder: ring and file from each snapshot, retention at start and on the
    // first moment of each new day, by its own clock.
    void recorder() {
        QVERIFY(QDir().mkpath(folder()));
        for (const char* name : {"ZAV1_2026-09-20.csv", "ZAV1_2026-09-21.csv"})
            writeFile(pathOf(name), Header);
        QDateTime now = berlinTime("2026-12-20T23:59:59.000");
        HistoryRecorder recorder(
            {folder(), 1, 90, berlin()}, [&now] { return now; }, reporter());
        QVERIFY(!QFile::exists(pathOf("ZAV1_2026-09-20.csv"))); // at start
        QVERIFY(QFile::exists(pathOf("ZAV1_2026-09-21.csv")));

        const Snapshot a = okSnapshot(now, 300, 301, 302);
        recorder.take(a);
        Snapshot otherModule = okSnapshot(now.addMSecs(500));
        otherModule.moduleIndex = 2;
        recorder.take(otherModule);
        QCOMPARE(recorder.ring()->size(), 1);
        QVERIFY(recorder.ring()->at(0) == sampleOf(a));

        now = berlinTime("2026-12-21T00:00:03.000");
        const Snapshot b = linkSnapshot(now, Snapshot::Link::Lost);
        recorder.take(b);
        QVERIFY(!QFile::exists(pathOf("ZAV1_2026-09-21.csv"))); // at midnight
        QCOMPARE(recorder.ring()->size(), 2);
        QVERIFY(recorder.ring()->at(1) == sampleOf(b));
        QCOMPARE(bytesOf(pathOf("ZAV1_2026-12-20.csv")), Header + lineOf(a));
        QCOMPARE(bytesOf(pathOf("ZAV1_2026-12-21.csv")), Header + lineOf(b));
        QVERIFY(reports.isEmpty());

        // A midnight with no snapshot: the program's timer asks.
        writeFile(pathOf("ZAV1_2026-09-22.csv"), Header);
        now = berlinTime("2026-12-22T00:00:00.500");
        recorder.checkDay();
        QVERIFY(!QFile::exists(pathOf("ZAV1_2026-09-22.csv")));
    }

    // Samples are taken on when the files cannot be written.
    void recorderGoesOnWithoutFiles() {
        writeFile(dir->filePath(QStringLiteral("ZAV")), "not a folder");
        const QDateTime start = berlinTime("2026-12-20T14:00:00.000");
        HistoryRecorder recorder(
            {folder(), 1, 90, berlin()}, [start] { return start; }, reporter());
        for (int i = 0; i < 5; ++i)
            recorder.take(okSnapshot(start.addMSecs(4500 * i)));
        QCOMPARE(recorder.ring()->size(), 5);
        QCOMPARE(reports.size(), 1);
    }

    // History switched off in the preferences: the trend's ring goes on, no file is
    // written; a shorter retention prunes at once, not at the next midnight.
    void recorderSwitchedOffAndRetentionChanged() {
        QVERIFY(QDir().mkpath(folder()));
        writeFile(pathOf("ZAV1_2026-12-01.csv"), Header);
        const QDateTime now = berlinTime("2026-12-20T14:00:00.000");
        HistoryRecorder recorder(
            {folder(), 1, 90, berlin()}, [now] { return now; }, reporter());
        recorder.setRecording(false);
        recorder.take(okSnapshot(now));
        QCOMPARE(recorder.ring()->size(), 1);
        QVERIFY(!QFile::exists(pathOf("ZAV1_2026-12-20.csv")));

        recorder.setRecording(true);
        recorder.take(okSnapshot(now.addMSecs(4500)));
        QCOMPARE(recorder.ring()->size(), 2);
        QCOMPARE(bytesOf(pathOf("ZAV1_2026-12-20.csv")),
                 Header + lineOf(okSnapshot(now.addMSecs(4500))));

        QVERIFY(QFile::exists(pathOf("ZAV1_2026-12-01.csv")));
        recorder.setKeepDays(7);
        QVERIFY(!QFile::exists(pathOf("ZAV1_2026-12-01.csv")));
        QVERIFY(QFile::exists(pathOf("ZAV1_2026-12-20.csv")));
    }
};

QTEST_GUILESS_MAIN(TestHistoryStore)
#include "test_historystore.moc"
