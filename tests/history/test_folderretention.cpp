// The retention of a folder many stores share: listed once on a thread of its own,
// told of the files made since, deleting what is past the retention without holding
// up a store or the end of the program.
#include "Snapshots.h"
#include "history/DayFileGzip.h"
#include "history/FolderRetention.h"
#include "history/HistoryCsv.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
void touch(const QString& path) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("x\n");
}

// What zcat makes of a file: the proof that others read it as it is.
QByteArray zcat(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("zcat"), {path});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return "zcat failed: " + process.readAllStandardError();
    return process.readAllStandardOutput();
}

// A day of lines as the store writes them, a little over 2 MB.
QByteArray dayOfLines(QDate day) {
    QByteArray text = QByteArray(history::HeaderLine) + '\n';
    const QDateTime start(day, QTime(0, 0), berlin());
    for (int i = 0; i < 19200; ++i)
        text += history::csvLine(okSnapshot(start.addMSecs(4500LL * i), qint16(300 + i % 40)),
                                 berlin());
    return text;
}

QStringList sorted(QStringList names) {
    names.sort();
    return names;
}
} // namespace

class TestFolderRetention : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(dir_.isValid()); }
    void cleanup() {
        QDir(dir_.path()).removeRecursively();
        QVERIFY(QDir().mkpath(dir_.path()));
    }

    void prunesItsSeriesOnly_data();
    void prunesItsSeriesOnly();
    void knowsTheFilesItIsToldOf();
    void keepsLittlePerSeries();
    void neverHoldsUpTheStores();
    void stopsSoonWhileListing();
    void compressesFinishedDays();
    void readerAndStoreTakeCompressedDays();
    void fullDiskCompressionSaysWhy_data();
    void fullDiskCompressionSaysWhy();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QStringList names() const {
        return QDir(dir_.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    }

    QTemporaryDir dir_;
};

// 2026-09-21 is 90 days before 2026-12-20.
void TestFolderRetention::prunesItsSeriesOnly_data() {
    QTest::addColumn<QString>("series");
    QTest::addColumn<int>("keepDays");
    QTest::addColumn<QStringList>("gone");
    const QStringList old{"boiler_ZAV1_2025-12-20.csv", "boiler_ZAV1_2026-09-20.csv",
                          "boiler_ZAV1_2026-09-20-2.csv"};
    QTest::newRow("90 days") << "boiler_ZAV1" << 90 << old;
    QTest::newRow("1 day") << "boiler_ZAV1" << 1
                           << old + QStringList{"boiler_ZAV1_2026-09-21.csv",
                                                "boiler_ZAV1_2026-09-21-3.csv"};
    QTest::newRow("0 keeps all") << "boiler_ZAV1" << 0 << QStringList{};
    QTest::newRow("desktop's own names") << "ZAV1" << 90 << QStringList{"ZAV1_2026-01-01.csv"};
    QTest::newRow("a series no file has") << "pump_ZAV1" << 90 << QStringList{};
}

void TestFolderRetention::prunesItsSeriesOnly() {
    QFETCH(QString, series);
    QFETCH(int, keepDays);
    QFETCH(QStringList, gone);
    const QStringList own{"boiler_ZAV1_2025-12-20.csv",   "boiler_ZAV1_2026-09-20.csv",
                          "boiler_ZAV1_2026-09-20-2.csv", "boiler_ZAV1_2026-09-21.csv",
                          "boiler_ZAV1_2026-09-21-3.csv", "boiler_ZAV1_2026-12-19.csv",
                          "boiler_ZAV1_2026-12-20.csv"};
    // Other series, and names that are no store's.
    const QStringList foreign{"boiler_2_ZAV1_2026-01-01.csv",
                              "boiler_ZAV2_2026-01-01.csv",
                              "boiler_ZAV01_2026-01-01.csv",
                              "boiler_ZAV1_2026-01-01.csv.bak",
                              "boiler_ZAV1_2026-13-01.csv",
                              "boiler_ZAV1_2026-01-01-1.csv",
                              "boiler_ZAV1_2026-01-01-02.csv",
                              "boiler_ZAV1_old.csv",
                              "ZAV1_2026-01-01.csv",
                              "boilerZAV1_2026-01-01.csv",
                              "notes.txt"};
    for (const QString& name : own + foreign)
        touch(path(name));
    // Entries of another kind under an old day file's name stay.
    QVERIFY(QDir().mkpath(path("boiler_ZAV1_2025-01-01.csv")));
    QCOMPARE(::mkfifo(QFile::encodeName(path("boiler_ZAV1_2025-01-02.csv")).constData(), 0600), 0);

    // Each deletion is told with its count, the folder and the fifo not among it.
    std::mutex told;
    QStringList deletions;
    history::FolderRetention retention(
        dir_.path(), false, {}, [&](const QString& of, int files, int days) {
            const std::lock_guard lock(told);
            deletions << QStringLiteral("%1 %2 %3").arg(of).arg(files).arg(days);
        });
    retention.prune(series, QDate(2026, 12, 20), keepDays);
    QVERIFY(retention.waitUntilIdle(30000));
    {
        const std::lock_guard lock(told);
        QCOMPARE(deletions,
                 gone.isEmpty()
                     ? QStringList{}
                     : QStringList{
                           QStringLiteral("%1 %2 %3").arg(series).arg(gone.size()).arg(keepDays)});
    }

    QStringList left =
        own + foreign + QStringList{"boiler_ZAV1_2025-01-01.csv", "boiler_ZAV1_2025-01-02.csv"};
    for (const QString& name : gone)
        left.removeOne(name);
    QCOMPARE(names(), sorted(left));
}

// The folder is listed once: a file made since is known only when a store tells of it.
void TestFolderRetention::knowsTheFilesItIsToldOf() {
    history::FolderRetention retention(dir_.path());
    QVERIFY(retention.waitUntilIdle(30000));
    touch(path("a_ZAV1_2026-01-01.csv"));
    touch(path("a_ZAV1_2026-01-02.csv"));
    retention.added(QStringLiteral("a_ZAV1_2026-01-01.csv"));
    retention.prune(QStringLiteral("a_ZAV1"), QDate(2026, 12, 20), 90);
    QVERIFY(retention.waitUntilIdle(30000));
    QCOMPARE(names(), QStringList{"a_ZAV1_2026-01-02.csv"});
}

// A fleet's folder holds ninety days of thousands of series: what it keeps of each day
// must be a few bytes, not a name.
void TestFolderRetention::keepsLittlePerSeries() {
    constexpr int Series = 200;
    constexpr int Days = 90;
    history::FolderRetention retention(dir_.path());
    QVERIFY(retention.waitUntilIdle(30000));
    QStringList names;
    for (int s = 0; s < Series; ++s)
        for (int d = 0; d < Days; ++d)
            names << QStringLiteral("m%1_ZAV1_%2.csv.gz")
                         .arg(s, 4, 10, QChar(u'0'))
                         .arg(QDate(2026, 9, 1).addDays(d).toString(Qt::ISODate));
    const std::size_t before = mallinfo2().uordblks;
    for (const QString& name : names)
        retention.added(name);
    const double perSeries = double(mallinfo2().uordblks - before) / Series;
    QVERIFY2(perSeries < 2048, qPrintable(QString::number(perSeries) + " bytes a series"));

    // What it keeps still names the files: the oldest of one series go.
    touch(path(names.at(0)));
    touch(path(names.at(1)));
    touch(path(names.at(2)));
    retention.prune(QStringLiteral("m0000_ZAV1"), QDate(2026, 9, 1).addDays(Days + 1), Days - 1);
    QVERIFY(retention.waitUntilIdle(30000));
    QCOMPARE(this->names(), QStringList{names.at(2)});
}

// A store crossing midnight asks for the retention and writes on while the folder is
// still being listed.
void TestFolderRetention::neverHoldsUpTheStores() {
    touch(path("a_ZAV1_2026-09-20.csv"));
    touch(path("a_ZAV1_2026-09-21.csv"));
    QSemaphore go;
    history::FolderRetention retention(dir_.path(), false, [&go] { go.acquire(); });
    // A failed check still lets the thread end.
    const auto letGo = qScopeGuard([&go] { go.release(1000); });

    QDateTime now = berlinTime("2026-12-20T23:59:59.000");
    HistoryRecorder::Setup setup{dir_.path(), 1, 90, berlin()};
    setup.namePrefix = QStringLiteral("a_");
    setup.retention = &retention;
    HistoryRecorder recorder(setup, [&now] { return now; }, {});
    recorder.take(okSnapshot(now));
    now = berlinTime("2026-12-21T00:00:03.000");
    recorder.take(okSnapshot(now));
    QVERIFY(!retention.waitUntilIdle(0));
    QCOMPARE(names(), (QStringList{"a_ZAV1_2026-09-20.csv", "a_ZAV1_2026-09-21.csv",
                                   "a_ZAV1_2026-12-20.csv", "a_ZAV1_2026-12-21.csv"}));

    go.release(1000);
    QVERIFY(retention.waitUntilIdle(30000));
    QCOMPARE(names(), (QStringList{"a_ZAV1_2026-12-20.csv", "a_ZAV1_2026-12-21.csv"}));
}

// Stopping waits for the entry in hand, not for the rest of the folder.
void TestFolderRetention::stopsSoonWhileListing() {
    constexpr int Files = 4000;
    for (int i = 0; i < Files; ++i)
        touch(path(QStringLiteral("m%1_ZAV1_2026-01-01.csv").arg(i)));
    std::atomic_int steps{0};
    {
        history::FolderRetention retention(dir_.path(), false, [&steps] {
            ++steps;
            QThread::msleep(2);
        });
        QTRY_VERIFY_WITH_TIMEOUT(steps >= 5, 30000);
    }
    QVERIFY2(steps < Files / 2, qPrintable(QString::number(steps)));
}

// Days before yesterday at start and after each retention, yesterday's when its store
// has left it; only once the twin is whole is the plain file gone.
void TestFolderRetention::compressesFinishedDays() {
    const QDate today(2026, 12, 20);
    const QByteArray content = dayOfLines(today.addDays(-5));
    const QStringList plain{"a_ZAV1_2026-12-15.csv",   "a_ZAV1_2026-12-18.csv",
                            "a_ZAV1_2026-12-18-2.csv", "a_ZAV1_2026-12-19.csv",
                            "a_ZAV1_2026-12-20.csv",   "b_ZAV1_2026-12-15.csv",
                            "a_ZAV1_2026-12-17.csv"};
    for (const QString& name : plain) {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Compressed already, and past the retention: it goes like a plain one.
    QVERIFY(QFile::copy(path("a_ZAV1_2026-12-15.csv"), path("a_ZAV1_2026-09-01.csv")));
    QString error;
    const std::atomic_bool never{false};
    QVERIFY2(history::compressDayFile(path("a_ZAV1_2026-09-01.csv"), error, never),
             qPrintable(error));
    // A twin that is there already is nobody's to overwrite: both stay.
    touch(path("a_ZAV1_2026-12-17.csv.gz"));

    history::FolderRetention retention(dir_.path(), true);
    retention.prune(QStringLiteral("a_ZAV1"), today, 90);
    QVERIFY(retention.waitUntilIdle(60000));
    QCOMPARE(names(), (QStringList{"a_ZAV1_2026-12-15.csv.gz", "a_ZAV1_2026-12-17.csv",
                                   "a_ZAV1_2026-12-17.csv.gz", "a_ZAV1_2026-12-18-2.csv.gz",
                                   "a_ZAV1_2026-12-18.csv.gz", "a_ZAV1_2026-12-19.csv",
                                   "a_ZAV1_2026-12-20.csv", "b_ZAV1_2026-12-15.csv"}));
    QCOMPARE(zcat(path("a_ZAV1_2026-12-15.csv.gz")), content);
    QCOMPARE(zcat(path("a_ZAV1_2026-12-18-2.csv.gz")), content);
    QVERIFY(QFileInfo(path("a_ZAV1_2026-12-15.csv.gz")).size() < content.size() / 8);

    retention.finished(QStringLiteral("a_ZAV1_2026-12-19.csv"));
    QVERIFY(retention.waitUntilIdle(60000));
    QVERIFY(!QFile::exists(path("a_ZAV1_2026-12-19.csv")));
    QCOMPARE(zcat(path("a_ZAV1_2026-12-19.csv.gz")), content);

    // Compressed files go at the end of their retention as the plain ones do.
    retention.prune(QStringLiteral("a_ZAV1"), today, 2);
    QVERIFY(retention.waitUntilIdle(60000));
    QCOMPARE(names(), (QStringList{"a_ZAV1_2026-12-18-2.csv.gz", "a_ZAV1_2026-12-18.csv.gz",
                                   "a_ZAV1_2026-12-19.csv.gz", "a_ZAV1_2026-12-20.csv",
                                   "b_ZAV1_2026-12-15.csv"}));
}

// The reader reads a compressed day as it read it plain; a store coming back to a day
// that is compressed (the clock set back) begins a part of its own.
void TestFolderRetention::readerAndStoreTakeCompressedDays() {
    HistoryStore store(dir_.path(), 1, berlin(), {});
    const QDateTime start = berlinTime("2026-12-19T23:00:00.000");
    for (int i = 0; i < 1600; ++i)
        QVERIFY(store.append(okSnapshot(start.addMSecs(4500LL * i), qint16(300 + i % 50))));
    const auto read = [this, &start] {
        std::vector<HistorySample> samples;
        const qint64 from = start.toMSecsSinceEpoch();
        HistoryQuery query{dir_.path(), 1, from, from + 86'400'000LL, berlin()};
        const std::atomic_bool never{false};
        history::readHistory(
            query, [&](const HistorySample& s) { samples.push_back(s); }, never);
        return samples;
    };
    const std::vector<HistorySample> plain = read();
    QCOMPARE(plain.size(), std::size_t(1600));

    QString error;
    const std::atomic_bool never{false};
    QVERIFY2(history::compressDayFile(path("ZAV1_2026-12-19.csv"), error, never),
             qPrintable(error));
    QVERIFY(read() == plain);

    QVERIFY(store.append(okSnapshot(berlinTime("2026-12-19T23:59:59.000"))));
    QVERIFY(store.append(okSnapshot(berlinTime("2026-12-20T02:00:00.000"))));
    QCOMPARE(names(), (QStringList{"ZAV1_2026-12-19-2.csv", "ZAV1_2026-12-19.csv.gz",
                                   "ZAV1_2026-12-20.csv"}));
    QCOMPARE(read().size(), std::size_t(1602));
}

// A compression the disk cuts short gives the system's reason and leaves the plain day
// as it was, with no half-written twin (RLIMIT_FSIZE with SIGXFSZ ignored stands for a
// full disk: writes fail with EFBIG).
void TestFolderRetention::fullDiskCompressionSaysWhy_data() {
    QTest::addColumn<int>("limit");
    QTest::newRow("no byte fits") << 0;
    QTest::newRow("cut in a block") << 3000;
    QTest::newRow("cut at the end") << 60000;
}

void TestFolderRetention::fullDiskCompressionSaysWhy() {
    QFETCH(int, limit);
    // Incompressible, so the compressed file outgrows every limit above.
    QByteArray plain(100000, Qt::Uninitialized);
    quint32 seed = 12345;
    for (char& byte : plain) {
        seed = seed * 1664525u + 1013904223u;
        byte = char(seed >> 24);
    }
    const QString day = path(QStringLiteral("ZAV1_2026-12-19.csv"));
    {
        QFile file(day);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(plain), plain.size());
    }
    QString error;
    const std::atomic_bool never{false};
    bool compressed = true;
    {
        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit cut = saved;
        cut.rlim_cur = rlim_t(limit);
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &cut) == 0);
        const auto restore = qScopeGuard([&saved] { ::setrlimit(RLIMIT_FSIZE, &saved); });
        compressed = history::compressDayFile(day, error, never);
    }
    QVERIFY(!compressed);
    QCOMPARE(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
    QCOMPARE(names(), QStringList{QStringLiteral("ZAV1_2026-12-19.csv")});
    QFile file(day);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == plain);
}

QTEST_GUILESS_MAIN(TestFolderRetention)
#include "test_folderretention.moc"
