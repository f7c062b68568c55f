// Fuzzes the history reader with the bytes of a day file. It must never crash, and
// each sample it reads must come out of the store's line and the parser unchanged
// (written again, in UTC, it reads back the same); a range read gives exactly the
// samples of the range. The same bytes also make a snapshot, whose line must read
// back as its sample and alias, whatever the alias holds.
#include "FuzzCheck.h"
#include "history/HistoryCsv.h"
#include "history/HistoryParse.h"
#include "history/HistoryReader.h"
#include "history/HistorySample.h"

#include <QBuffer>
#include <QTimeZone>
#include <atomic>
#include <limits>
#include <vector>

namespace {

// Each call wraps the bytes in a new buffer, so repeated reads of the same input start at its
// beginning. The range is half-open: `from` belongs to it, `to` does not. Samples come back in the
// order the reader hands them out, and `result` is overwritten.
std::vector<HistorySample> readAll(const QByteArray& bytes, qint64 from, qint64 to,
                                   HistoryReadResult& result) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        fuzz::fail(QStringLiteral("cannot open a buffer"));
    std::vector<HistorySample> samples;
    // Nothing sets this flag, which is why the caller may treat a cancelled result as a failure.
    const std::atomic_bool cancel = false;
    result = history::readRecords(
        buffer, from, to, [&](const HistorySample& s) { samples.push_back(s); }, cancel);
    return samples;
}

// A sample holds neither address nor alias, so a fixed address and the caller's alias complete the
// snapshot that csvLine needs.
Snapshot snapshotOf(const HistorySample& sample, const QString& alias) {
    Snapshot s;
    s.time = QDateTime::fromMSecsSinceEpoch(sample.msecs, QTimeZone::utc());
    s.link = sample.link;
    s.moduleIP = QStringLiteral("127.0.0.9");
    s.alias = alias;
    s.sensorOption = sample.sensorOption;
    s.deviceValue = sample.deviceValue;
    s.sensorStatus = sample.sensorStatus;
    s.warningRelay = sample.warningRelay;
    s.alarmRelay = sample.alarmRelay;
    return s;
}

// Removes just the final line feed, so line breaks inside an alias stay: "a\nb\n" becomes "a\nb".
QByteArray withoutLineEnd(const QByteArray& line) {
    if (!line.endsWith('\n'))
        fuzz::fail(QStringLiteral("a line without its line end"));
    return line.chopped(1);
}

void readerHolds(const QByteArray& bytes) {
    HistoryReadResult all;
    const std::vector<HistorySample> samples =
        readAll(bytes, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), all);
    fuzz::require(!all.cancelled && all.samples == qint64(samples.size()),
                  "the read's count differs from the samples handed out");
    // The extra one covers a last line without a line feed: "a\nb" has one line feed but two
    // lines. It is an upper bound because a line may count as neither, as the header does.
    fuzz::require(all.samples + all.skipped <= bytes.count('\n') + 1,
                  "more records and skipped lines than lines");
    for (const HistorySample& s : samples) {
        fuzz::require(s.link == Snapshot::Link::Ok || s.link == Snapshot::Link::Lost ||
                          s.link == Snapshot::Link::Paused,
                      "a sample with no link word");
        // Comparing with a sample that has just the time and link set checks all the other fields
        // at once.
        if (s.link != Snapshot::Link::Ok)
            fuzz::require(s == HistorySample{s.msecs, {}, {}, 0, s.link, false, false},
                          "a row without a link carries values");
        const QByteArray again =
            history::csvLine(snapshotOf(s, QStringLiteral("ZAV 9")), QTimeZone::utc());
        const auto back = history::parseRecord(withoutLineEnd(again));
        fuzz::require(back && *back == s, "a sample read does not survive being written again");
    }
    if (samples.empty())
        return;
    // The first sample in file order need not be the earliest, so later rows may lie before
    // `from`. Starting here puts at least that sample into the expected range.
    const qint64 from = samples.front().msecs;
    const qint64 to = from + 3600 * 1000;
    HistoryReadResult part;
    const std::vector<HistorySample> inRange = readAll(bytes, from, to, part);
    std::vector<HistorySample> expected;
    for (const HistorySample& s : samples)
        if (s.msecs >= from && s.msecs < to)
            expected.push_back(s);
    // The skipped counts must match too: a readable row outside the range is left out without
    // counting as skipped.
    fuzz::require(inRange == expected && part.skipped == all.skipped,
                  "a range read differs from the whole read's samples in the range");
}

// The remainder maps any byte onto the table, so 6 picks St. John's. That zone and Kathmandu have
// offsets that are not whole hours.
const QTimeZone& zoneNumber(quint8 n) {
    static const QTimeZone zones[] = {QTimeZone::utc(), QTimeZone("Europe/Berlin"),
                                      QTimeZone("America/St_Johns"), QTimeZone("Asia/Kathmandu")};
    return zones[n % 4];
}

// The order of the reads from `in` is the input's layout; changing it gives existing inputs
// another meaning. The alias must come last because it takes all the remaining bytes.
void writtenLineReadsBack(fuzz::Input& in) {
    Snapshot s;
    // Any moment from 1970 to about 2109.
    const quint64 ms = quint64(in.int16() & 0xffff) << 26 ^ quint64(in.int16() & 0xffff) << 10 ^
                       quint64(in.int16() & 0xffff);
    const QTimeZone& zone = zoneNumber(in.byte());
    s.time = QDateTime::fromMSecsSinceEpoch(qint64(ms), zone);
    s.link = Snapshot::Link(in.byte() % 3);
    s.sensorOption = in.byte();
    for (auto& v : s.deviceValue)
        v = in.int16();
    for (auto& d : s.sensorStatus)
        d = in.byte();
    // Bit 0 is the warning relay and bit 1 the alarm relay, so a byte of 2 sets the alarm alone.
    const quint8 relays = in.byte();
    s.warningRelay = relays & 1;
    s.alarmRelay = relays & 2;
    s.moduleIP = QStringLiteral("127.0.0.9");
    s.alias = QString::fromUtf8(in.rest());

    const QByteArray line = history::csvLine(s, zone);
    fuzz::require(line.count('\n') == 1 + s.alias.toUtf8().count('\n'),
                  "a line break in the line outside the alias");
    const auto back = history::parseRow(withoutLineEnd(line));
    fuzz::require(back && back->sample == sampleOf(s), "a written line does not read back");
    // An alias of exactly MaxTextLength must still come back whole; a longer one is excused here,
    // but its sample was already checked above.
    fuzz::require(s.alias.size() > history::MaxTextLength || back->alias == s.alias,
                  "a written alias does not read back");
    // Whatever the alias, the reader takes the line back from a file.
    HistoryReadResult result;
    // Writing the line twice shows that the first record ends where it should, even when its alias
    // contains quotes or line breaks.
    const std::vector<HistorySample> read =
        readAll(QByteArray(history::HeaderLine) + '\n' + line + line,
                std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), result);
    // The size is tested first, so the indexing after it cannot run past the end.
    fuzz::require(read.size() == 2 && read[0] == sampleOf(s) && read[1] == read[0] &&
                      result.skipped == 0,
                  "a written line does not read back from a file");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    readerHolds(bytes);
    // The input starts again at the first byte, so both checks use the full data independently.
    fuzz::Input in(data, size);
    writtenLineReadsBack(in);
    return 0;
}
