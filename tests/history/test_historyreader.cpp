/*
 * Tests how history records are read back in bulk, from a single device with readRecords and from
 * a folder of day files with readHistory. Input comes either from bytes put together in memory or
 * from files that a HistoryStore has just written. Samples arrive through a callback while the
 * result counts those delivered and the pieces skipped, and the tests check both, so a lost record
 * and a miscounted one each show up. The expected samples come from sampleOf, applied to the
 * snapshots the lines were made from.
 */
#include "Snapshots.h"
#include "history/HistoryCsv.h"
#include "history/HistoryReader.h"
#include "history/HistorySample.h"
#include "history/HistoryStore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <thread>
#include <vector>

namespace {
const QByteArray Header = QByteArray(history::HeaderLine) + '\n';

// Ends with a line feed, so lines can be joined as they are; tests that need a torn or unended
// line cut it with first or chopped.
QByteArray lineOf(const Snapshot& s) {
    return history::csvLine(s, berlin());
}

// Keeps what the callback received next to what the reader reported, so the two can be checked
// against each other.
struct Read {
    std::vector<HistorySample> samples;
    HistoryReadResult result;
};

// The default range spans all of qint64, so no record is left out for its time unless a test asks
// for it. The cancel flag stays false for the whole read.
Read readBytes(const QByteArray& bytes, qint64 from = std::numeric_limits<qint64>::min(),
               qint64 to = std::numeric_limits<qint64>::max()) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    Read read;
    const std::atomic_bool cancel = false;
    read.result = history::readRecords(
        buffer, from, to, [&](const HistorySample& s) { read.samples.push_back(s); }, cancel);
    return read;
}

// Returns void because QVERIFY and QCOMPARE leave the function without a value when they fail. The
// folder must exist already, as QFile does not create it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}
} // namespace

class TestHistoryReader : public QObject {
    Q_OBJECT
private slots:
    // Lines that are no records cost only themselves; the good ones around them read.
    void skipsWhatDoesNotParse_data() {
        // The rows arrange the same two good records, a and b, around different damage, so one set
        // of checks fits them all and just the skipped count varies.
        const Snapshot a = okSnapshot(berlinTime("2026-12-20T14:00:00.000"), 300, 301, 302);
        const Snapshot b =
            linkSnapshot(berlinTime("2026-12-20T14:00:04.500"), Snapshot::Link::Lost);
        Snapshot quoted = okSnapshot(berlinTime("2026-12-20T14:00:09.000"));
        quoted.alias = QStringLiteral("Halle \"3\",\noben");
        const QByteArray good = lineOf(a) + lineOf(b);
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("skipped");
        // The header as the first line is not counted as skipped; the stray header further down
        // costs 1.
        QTest::newRow("clean") << Header + good << 0;
        QTest::newRow("no header") << good << 0;
        QTest::newRow("half line, then a line break")
            << Header + lineOf(a).first(50) + "\n" + good << 1;
        QTest::newRow("half line at the end") << Header + good + lineOf(a).first(70) << 1;
        // Byte 50 falls inside the quoted alias, so the line break added here could pass for part
        // of it. The reader must still give up the torn line alone and not draw the good records
        // after it into the alias.
        QTest::newRow("half line with an open quote")
            << Header + lineOf(quoted).first(50) + "\n" + good << 1;
        // Three bad lines: the control bytes, the three quotes and the four commas. The good
        // record between them must survive.
        QTest::newRow("garbage") << Header + "\x01\x02\xff\n" + lineOf(a) + "\"\"\"\n,,,,\n" +
                                        lineOf(b)
                                 << 3;
        // Empty lines count as skipped: one after the header and two after the first record.
        QTest::newRow("empty lines") << Header + "\n" + lineOf(a) + "\n\n" + lineOf(b) << 3;
        QTest::newRow("stray header") << Header + lineOf(a) + Header + lineOf(b) << 1;
        // However long the run of bytes, it counts once, and reading picks up again after its line
        // break.
        QTest::newRow("overlong line") << Header + QByteArray(100000, 'x') + "\n" + good << 1;
        QTest::newRow("overlong line of quotes")
            << Header + QByteArray(9999, '"') + "\n" + good << 1;
        QTest::newRow("NUL bytes") << Header + QByteArray(30, '\0') + "\n" + good << 1;
        // The carriage return must not stick to the last field, or the link would read as an
        // unknown word; in the header it must not make the layout look foreign.
        QTest::newRow("CR LF line ends")
            << QByteArray(history::HeaderLine) + "\r\n" + lineOf(a).chopped(1) + "\r\n" +
                   lineOf(b).chopped(1) + "\r\n"
            << 0;
    }
    void skipsWhatDoesNotParse() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, skipped);
        const Read read = readBytes(bytes);
        QCOMPARE(read.result.skipped, qint64(skipped));
        QCOMPARE(read.result.samples, qint64(2));
        // Checked before the indexing below, which has no bounds check of its own.
        QCOMPARE(read.samples.size(), std::size_t(2));
        QVERIFY(read.samples[0] ==
                sampleOf(okSnapshot(berlinTime("2026-12-20T14:00:00.000"), 300, 301, 302)));
        QCOMPARE(read.samples[1].link, Snapshot::Link::Lost);
    }

    // An alias with quotes, commas and line breaks survives the round trip.
    void aliasOverLines() {
        Snapshot s = okSnapshot(berlinTime("2026-12-20T14:00:09.000"), 400, 401, 402);
        // Two of the breaks enclose an empty line inside the quotes. Splitting at each break would
        // count pieces as skipped, so the 0 below shows that quotes are followed.
        s.alias = QStringLiteral("a\nb,\"c\"\n\nd");
        const Read read = readBytes(Header + lineOf(s) + lineOf(okSnapshot(s.time.addSecs(5))));
        QCOMPARE(read.result.skipped, qint64(0));
        QCOMPARE(read.samples.size(), std::size_t(2));
        QVERIFY(read.samples[0] == sampleOf(s));
    }

    // Every row the writer makes reads back from its day file whole, however long its
    // alias and however many line breaks it holds.
    void everyWrittenRowReadsBack_data() {
        QTest::addColumn<QString>("alias");
        const qsizetype longest = history::MaxTextLength;
        QTest::newRow("longest the options dialog takes, 3 bytes a character")
            << QString(longest, QChar(0x20AC));
        // Quotes are doubled in the file, so each character takes two bytes here.
        QTest::newRow("longest, all quotes") << QString(longest, u'"');
        QTest::newRow("longest, all line breaks") << QString(longest, u'\n');
        QTest::newRow("longest, CR LF pairs") << QStringLiteral("\r\n").repeated(longest / 2);
        // The writer cuts this alias. The samples still match because a sample does not carry the
        // alias.
        QTest::newRow("longer than the dialog takes") << QString(longest + 5000, u'x');
        QTest::newRow("nine line breaks, quotes and commas")
            << QStringLiteral("Halle \"3\",\n\n,a\nb\"\n\"\nc,\nd\ne\nf\ng");
        QTest::newRow("formula over lines") << QStringLiteral("=A1\n+B1\n-C1");
    }
    void everyWrittenRowReadsBack() {
        QFETCH(QString, alias);
        // Declared before the store, so it is destroyed after it, and the folder is removed once
        // the store is gone.
        QTemporaryDir dir;
        HistoryStore store(dir.path(), 1, berlin(), {});
        std::vector<Snapshot> written;
        const QDateTime start = berlinTime("2026-12-20T00:00:00.000");
        for (int i = 0; i < 4; ++i) {
            Snapshot s = i == 2 ? linkSnapshot(start.addSecs(i * 5), Snapshot::Link::Lost)
                                : okSnapshot(start.addSecs(i * 5), qint16(300 + i), 0, 0);
            s.alias = alias;
            // The store is still alive when readHistory opens the folder, so an appended row must
            // already be in the file by then.
            QVERIFY(store.append(s));
            written.push_back(s);
        }
        std::vector<HistorySample> read;
        const std::atomic_bool cancel = false;
        // Module number and zone must match the store's, since both decide the names of the day
        // files. The first row lies exactly on the start of the range, which is included.
        const HistoryReadResult result = history::readHistory(
            {dir.path(), 1, start.toMSecsSinceEpoch(), start.addDays(1).toMSecsSinceEpoch(),
             berlin()},
            [&](const HistorySample& s) { read.push_back(s); }, cancel);
        QCOMPARE(result.skipped, qint64(0));
        QCOMPARE(read.size(), written.size());
        for (std::size_t i = 0; i < read.size(); ++i)
            QVERIFY(read[i] == sampleOf(written[i]));
    }

    // Records read whole across the pieces the device is read in, multi-line ones too.
    void linesAcrossPieces() {
        Snapshot s = okSnapshot(berlinTime("2026-12-20T00:00:00.000"), 300, 301, 302);
        s.alias = QStringLiteral("Halle \"3\",\noben");
        QByteArray bytes = Header;
        const int count = 40000; // several MiB
        for (int i = 0; i < count; ++i) {
            // The time moves before the line is made, so after the loop s is still the last record
            // written and can be compared with the last one read.
            s.time = s.time.addMSecs(4500);
            bytes += lineOf(s);
        }
        const Read read = readBytes(bytes);
        QCOMPARE(read.result.skipped, qint64(0));
        QCOMPARE(read.samples.size(), std::size_t(count));
        QVERIFY(read.samples.back() == sampleOf(s));
    }

    // The longest line taken with its line end is one byte short of the bound; the last
    // of the device may reach it. A longer one is cut off and costs only itself.
    void longestLine_data() {
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<int>("samples");      // of three, the line ended
        QTest::addColumn<int>("samplesAtEnd"); // the same line last, without its end
        // With its line feed this line has exactly MaxRecordBytes bytes and is taken. One byte
        // more is too long when ended, but as the last line without an end it still fits, hence 2
        // and 3 in the next row.
        QTest::newRow("one short of the bound") << qsizetype(history::MaxRecordBytes - 1) << 3 << 3;
        QTest::newRow("at the bound") << qsizetype(history::MaxRecordBytes) << 2 << 3;
        QTest::newRow("past the bound") << qsizetype(history::MaxRecordBytes + 70000) << 2 << 2;
    }
    void longestLine() {
        QFETCH(qsizetype, length);
        QFETCH(int, samples);
        QFETCH(int, samplesAtEnd);
        const Snapshot a = okSnapshot(berlinTime("2026-12-20T14:00:00.000"), 300, 301, 302);
        QList<QByteArray> fields = lineOf(a).chopped(1).split(',');
        // Length of the record without its alias. Padding the alias with length - rest plain
        // characters, which need no quotes, brings the line to exactly the wanted length.
        // Splitting at commas works because this alias has none.
        const qsizetype rest = fields.join(',').size() - fields[2].size();
        fields[2] = QByteArray(length - rest, 'x');
        const QByteArray longest = fields.join(',');
        QCOMPARE(longest.size(), length);
        // The same record stands twice in front; equal times are no reason to drop one, so both
        // count.
        const Read ended = readBytes(Header + lineOf(a) + lineOf(a) + longest + "\n");
        QCOMPARE(ended.samples.size(), std::size_t(samples));
        QCOMPARE(ended.result.skipped, qint64(3 - samples));
        const Read last = readBytes(Header + lineOf(a) + lineOf(a) + longest);
        QCOMPARE(last.samples.size(), std::size_t(samplesAtEnd));
    }

    void anotherLayoutIsSkippedWhole() {
        // This header also has 16 columns and the record below it is valid by itself, so just the
        // differing names can rule it out. The file counts as one skipped piece, not one per line.
        const Read read = readBytes("time,ip,alias,option,a,b,c,d,e,f,g,h,i,j,k,link\n" +
                                    lineOf(okSnapshot(berlinTime("2026-12-20T14:00:00.000"))));
        QCOMPARE(read.samples.size(), std::size_t(0));
        QCOMPARE(read.result.skipped, qint64(1));
    }

    // The range over the files of several days: by name, in order, [from, to), files of
    // older layouts and of other modules left out, a file being written read as it is.
    void rangeOverDayFiles() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("history"));
        HistoryStore store(folder, 1, berlin(), {});
        std::vector<Snapshot> written;
        QDateTime t = berlinTime("2026-12-18T22:00:00.000");
        // The last of the 60 is 59 hours on, at 09:00 on 21 December. The index as device value
        // makes each sample distinct, so a wrong order would show.
        for (int i = 0; i < 60; ++i, t = t.addSecs(3600)) // 60 h over 4 local days
            written.push_back(okSnapshot(t, qint16(i), 0, 0));
        QVERIFY(QDir().mkpath(folder));
        // Takes the day's usual name with another layout before the store gets to that day, so the
        // store has to go on in a file ending in -2. The 05:30 record lies inside the range read
        // below and would raise the count if it were taken; the same goes for the other module's
        // file.
        writeFile(folder + QStringLiteral("/ZAV1_2026-12-19.csv"),
                  "time,other\n" + lineOf(okSnapshot(berlinTime("2026-12-19T05:30:00.000"))));
        writeFile(folder + QStringLiteral("/ZAV2_2026-12-19.csv"),
                  Header + lineOf(okSnapshot(berlinTime("2026-12-19T05:30:00.000"))));
        for (const Snapshot& s : written)
            QVERIFY(store.append(s));
        QVERIFY(store.currentPath().endsWith(u"ZAV1_2026-12-21.csv")); // still open
        QVERIFY(QFile::exists(folder + QStringLiteral("/ZAV1_2026-12-19-2.csv")));

        // Index 5 is 03:00 on 19 December and index 50 is midnight on the 21st. The end is left
        // out, so indexes 5 to 49 remain, 45 records: 21 from the 19th and 24 from the 20th.
        const qint64 from = written[5].time.toMSecsSinceEpoch();
        const qint64 to = written[50].time.toMSecsSinceEpoch();
        std::vector<HistorySample> read;
        const std::atomic_bool cancel = false;
        // As the trend window does it: in a worker thread.
        HistoryReadResult result;
        std::thread worker([&] {
            result = history::readHistory(
                {folder, 1, from, to, berlin()}, [&](const HistorySample& s) { read.push_back(s); },
                cancel);
        });
        // The worker writes result and read without a lock, so they may be looked at only after
        // this join.
        worker.join();
        QCOMPARE(result.samples, qint64(45));
        QCOMPARE(read.size(), std::size_t(45));
        for (std::size_t i = 0; i < read.size(); ++i)
            QVERIFY(read[i] == sampleOf(written[i + 5]));
        QVERIFY(!result.cancelled);
    }

    void cancel() {
        QByteArray bytes = Header;
        for (int i = 0; i < 100; ++i)
            bytes += lineOf(okSnapshot(berlinTime("2026-12-20T14:00:00.000").addSecs(i)));
        // Works on bytes directly, so the array must stay alive and unchanged while the buffer is
        // open.
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        std::atomic_bool cancel = false;
        int seen = 0;
        const HistoryReadResult result = history::readRecords(
            buffer, 0, std::numeric_limits<qint64>::max(),
            [&](const HistorySample&) {
                // Set from inside the callback at the third record. The reader has to look at the
                // flag between records: a check made less often would let seen pass 3.
                if (++seen == 3)
                    cancel = true;
            },
            cancel);
        QVERIFY(result.cancelled);
        QCOMPARE(seen, 3);
    }
};

QTEST_GUILESS_MAIN(TestHistoryReader)
#include "test_historyreader.moc"
