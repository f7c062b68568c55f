// Entries in a history folder that are no day files, though named as one: a FIFO, links,
// a folder, a huge sparse file. The store and the reader must neither wait on them nor
// write or read through them; each is named once in a warning, and the folder's real
// day files still read right. A reader given an endless line ends soon after its cancel.
#include "Snapshots.h"
#include "history/HistoryCsv.h"
#include "history/HistoryReader.h"
#include "history/HistoryStore.h"
#include "history/Retention.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <sys/stat.h>

namespace {
const QByteArray Header = QByteArray(history::HeaderLine) + '\n';

std::mutex warningsMutex;
QStringList warnings;

void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    if (type != QtWarningMsg)
        return;
    const std::lock_guard lock(warningsMutex);
    warnings << text;
}

qsizetype warningsAbout(const QString& path, const QString& text) {
    const std::lock_guard lock(warningsMutex);
    return std::count_if(warnings.cbegin(), warnings.cend(), [&](const QString& line) {
        return line.startsWith(path + u':') && line.contains(text);
    });
}

// A hang is what the faults looked like: the call runs beside the test, which gives up
// with a clear message after a time no sane machine needs.
template <typename Call> auto withinWatchdog(const char* what, Call call) {
    auto done = std::async(std::launch::async, std::move(call));
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        qFatal("%s did not return within 30 s", what);
    return done.get();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Zeros, or the same garbage line, without end; sets the cancel flag once it has
// handed out `cancelAfter` bytes, as the feed's end would.
class Endless : public QIODevice {
public:
    Endless(QByteArray pattern, qint64 cancelAfter, std::atomic_bool& cancel)
        : pattern_(std::move(pattern)), cancelAfter_(cancelAfter), cancel_(cancel) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 1 << 16; }

protected:
    qint64 readData(char* data, qint64 size) override {
        for (qint64 i = 0; i < size; ++i)
            data[i] = pattern_[(given_ + i) % pattern_.size()];
        given_ += size;
        if (given_ >= cancelAfter_)
            cancel_ = true;
        return size;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray pattern_;
    const qint64 cancelAfter_;
    std::atomic_bool& cancel_;
    qint64 given_ = 0;
};
} // namespace

class TestHostileFolder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qInstallMessageHandler(keepWarning); }

    void hostileEntryNamedAsToday_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("readerWarning");
        QTest::addColumn<bool>("storeWarns");
        QTest::newRow("FIFO") << "fifo"
                              << "not a regular file" << true;
        QTest::newRow("link to a file") << "link"
                                        << "not a regular file" << true;
        QTest::newRow("link to /dev/zero") << "zero"
                                           << "not a regular file" << true;
        QTest::newRow("folder") << "folder"
                                << "not a regular file" << true;
        // A plain file, so the store only finds no header in it and takes the next part.
        QTest::newRow("sparse file over the bound") << "sparse"
                                                    << "larger than 256 MiB" << false;
    }
    void hostileEntryNamedAsToday() {
        QFETCH(QString, kind);
        QFETCH(QString, readerWarning);
        QFETCH(bool, storeWarns);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("history"));
        QVERIFY(QDir().mkpath(folder));
        const auto pathOf = [&](const char* name) { return folder + u'/' + QLatin1String(name); };

        const Snapshot a = okSnapshot(berlinTime("2026-12-19T10:00:00.000"), 201);
        const Snapshot b = okSnapshot(berlinTime("2026-12-19T10:00:05.000"), 202);
        writeFile(pathOf("ZAV1_2026-12-19.csv"),
                  Header + history::csvLine(a, berlin()) + history::csvLine(b, berlin()));

        const QString hostile = pathOf("ZAV1_2026-12-20.csv");
        const QString target = dir.filePath(QStringLiteral("someone-elses.csv"));
        const QByteArray targetBytes = Header + history::csvLine(a, berlin());
        if (kind == u"fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(hostile).constData(), 0600), 0);
        } else if (kind == u"link") {
            writeFile(target, targetBytes);
            QVERIFY(QFile::link(target, hostile));
        } else if (kind == u"zero") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), hostile));
        } else if (kind == u"folder") {
            QVERIFY(QDir().mkdir(hostile));
        } else {
            QFile sparse(hostile);
            QVERIFY(sparse.open(QIODevice::WriteOnly));
            QVERIFY(sparse.resize(qint64(300) << 20));
        }

        // The store takes the next part of the day.
        const Snapshot c = okSnapshot(berlinTime("2026-12-20T14:00:00.000"), 203);
        QStringList reports;
        HistoryStore store(folder, 1, berlin(), [&](const QString& r) { reports << r; });
        QVERIFY(withinWatchdog("the store's append", [&] { return store.append(c); }));
        QCOMPARE(store.currentPath(), pathOf("ZAV1_2026-12-20-2.csv"));
        QCOMPARE(bytesOf(store.currentPath()), Header + history::csvLine(c, berlin()));
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join(u'\n')));
        QCOMPARE(warningsAbout(hostile, QStringLiteral("the next part is written")),
                 storeWarns ? 1 : 0);
        if (kind == u"link")
            QCOMPARE(bytesOf(target), targetBytes);

        // The reader: the real files whole, the entry named once however often it
        // is passed over.
        HistoryQuery query;
        query.folder = folder;
        query.fromMs = berlinTime("2026-12-19T00:00:00.000").toMSecsSinceEpoch();
        query.toMs = berlinTime("2026-12-21T00:00:00.000").toMSecsSinceEpoch();
        query.zone = berlin();
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<qint16> read;
            const std::atomic_bool cancel = false;
            const HistoryReadResult result = withinWatchdog("the reader", [&] {
                return history::readHistory(
                    query, [&](const HistorySample& s) { read.push_back(s.deviceValue[0]); },
                    cancel);
            });
            QCOMPARE(read, (std::vector<qint16>{201, 202, 203}));
            QCOMPARE(result.skipped, 0);
            QVERIFY(!result.cancelled);
        }
        QCOMPARE(warningsAbout(hostile, readerWarning + QStringLiteral(", not read")), 1);
    }

    // A line without end, or lines without end: the reader stops soon after the cancel.
    void endlessInputEndsAtTheCancel_data() {
        QTest::addColumn<QByteArray>("pattern");
        QTest::newRow("one line, no line end") << QByteArray(1, '\0');
        QTest::newRow("garbage lines") << QByteArray("x,y,\"z\n");
    }
    void endlessInputEndsAtTheCancel() {
        QFETCH(QByteArray, pattern);
        std::atomic_bool cancel = false;
        Endless device(pattern, qint64(1) << 20, cancel);
        const HistoryReadResult result = withinWatchdog("the reader", [&] {
            return history::readRecords(
                device, 0, std::numeric_limits<qint64>::max(), [](const HistorySample&) {}, cancel);
        });
        QVERIFY(result.cancelled);
        QCOMPARE(result.samples, 0);
    }

    // Retention deletes only what the store may have written: a FIFO or a link named
    // as an old day is no file of ours.
    void retentionLeavesWhatIsNoPlainFile() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = QDir(dir.path()).absolutePath();
        const QString old = folder + QStringLiteral("/ZAV1_2026-01-01.csv");
        const QString fifo = folder + QStringLiteral("/ZAV1_2026-01-02.csv");
        const QString link = folder + QStringLiteral("/ZAV1_2026-01-03.csv");
        const QString target = folder + QStringLiteral("/kept.txt");
        writeFile(old, Header);
        writeFile(target, "someone's");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QFile::link(target, link));
        QCOMPARE(history::pruneDayFiles(folder, 1, QDate(2026, 12, 20), 90), 1);
        QVERIFY(!QFileInfo::exists(old));
        QVERIFY(QFileInfo(fifo).exists() && QFileInfo(link).isSymLink());
        QCOMPARE(bytesOf(target), QByteArray("someone's"));
        for (const QString& path : {fifo, link})
            QCOMPARE(warningsAbout(path, QStringLiteral("not a regular file, not deleted")), 1);
    }

    // Whoever may write into the folder may plant such entries: said once.
    void folderWritableByOthersWarnedOnce() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = QDir(dir.path()).absolutePath();
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0775), 0);
        HistoryStore store(folder, 1, berlin(), {});
        QVERIFY(store.append(okSnapshot(berlinTime("2026-12-20T14:00:00.000"))));
        QVERIFY(store.append(okSnapshot(berlinTime("2026-12-21T14:00:00.000"))));
        QCOMPARE(warningsAbout(folder, QStringLiteral("writable by group or others")), 1);

        QTemporaryDir own;
        HistoryStore quiet(own.path(), 1, berlin(), {});
        QVERIFY(quiet.append(okSnapshot(berlinTime("2026-12-20T14:00:00.000"))));
        QCOMPARE(warningsAbout(QDir(own.path()).absolutePath(), QStringLiteral("writable")), 0);
    }

    // A name with control characters cannot break the log into forged lines.
    void warningEscapesControlCharacters() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("a\nb"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir().mkdir(folder + QStringLiteral("/ZAV1_2026-12-20.csv")));
        HistoryQuery query;
        query.folder = folder;
        query.fromMs = berlinTime("2026-12-20T00:00:00.000").toMSecsSinceEpoch();
        query.toMs = berlinTime("2026-12-21T00:00:00.000").toMSecsSinceEpoch();
        query.zone = berlin();
        const std::atomic_bool cancel = false;
        history::readHistory(
            query, [](const HistorySample&) {}, cancel);
        QCOMPARE(warningsAbout(dir.filePath(QStringLiteral("a\\nb/ZAV1_2026-12-20.csv")),
                               QStringLiteral("not a regular file")),
                 1);
    }
};

QTEST_GUILESS_MAIN(TestHostileFolder)
#include "test_hostilefolder.moc"
