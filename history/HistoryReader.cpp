#include "history/HistoryReader.h"

#include "history/DayFileGzip.h"
#include "history/DayFileOpen.h"
#include "history/HistoryCsv.h"
#include "history/HistoryFiles.h"
#include "history/HistoryParse.h"
#include "history/HistoryWarn.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <deque>
#include <optional>

namespace history {

namespace {
// No record the writer makes is longer, line breaks in its alias included; a longer
// line or run of lines is garbage and costs a bounded amount of memory.
constexpr qint64 MaxLine = MaxRecordBytes;
// A day of records at one a second is a few tens of MiB; a larger file is no day
// file, and a sparse one would keep the reader busy for minutes.
constexpr qint64 MaxFileSize = qint64(256) << 20;

// One physical line without its line end.
struct Line {
    QByteArray text;
    bool crlf = false;      // ended in "\r\n": inside a quoted alias the "\r" is its own
    bool tooLong = false;   // cut off, no record
    bool quotesOdd = false; // leaves a quote open, or closes one left open
};

// Physical lines of a device, overlong ones cut off and marked. Read in large pieces
// and split here: QIODevice::readLine with room for the longest record costs more than
// the parsing of a day's lines.
class LineSource {
public:
    LineSource(QIODevice& device, const std::atomic_bool& cancel)
        : device_(device), cancel_(cancel) {}

    // False at the end, or once cancelled.
    bool next(Line& line) {
        line = Line{};
        for (;;) {
            const qsizetype end = chunk_.indexOf('\n', pos_);
            // A line and its end within MaxLine bytes: whole.
            if (end >= 0 && end - pos_ < MaxLine) {
                line.text = chunk_.sliced(pos_, end - pos_);
                pos_ = end + 1;
                break;
            }
            // MaxLine bytes without an end: cut off, unless the device ends there.
            if (chunk_.size() - pos_ >= MaxLine) {
                line.text = chunk_.sliced(pos_, MaxLine);
                pos_ += MaxLine;
                if (pos_ < chunk_.size() || fill()) {
                    line.tooLong = true;
                    if (!skipRestOfLine())
                        return false;
                }
                break;
            }
            if (!fill()) {
                // The last line, without its end.
                if (pos_ >= chunk_.size())
                    return false;
                line.text = chunk_.sliced(pos_);
                pos_ = chunk_.size();
                break;
            }
        }
        if (line.text.endsWith('\r')) {
            line.text.chop(1);
            line.crlf = true;
        }
        line.quotesOdd = line.text.count('"') % 2 != 0;
        return true;
    }

private:
    static constexpr qint64 Piece = qint64(1) << 20;

    // More of the device after what is left unread; false at its end.
    bool fill() {
        chunk_.remove(0, pos_);
        pos_ = 0;
        const QByteArray more = device_.read(Piece);
        if (more.isEmpty())
            return false;
        chunk_ += more;
        return true;
    }

    // A piece at a time, so that a line without end (zeros of a sparse file) is left
    // soon after the cancel.
    bool skipRestOfLine() {
        while (!cancel_.load(std::memory_order_relaxed)) {
            const qsizetype end = chunk_.indexOf('\n', pos_);
            if (end >= 0) {
                pos_ = end + 1;
                return true;
            }
            pos_ = chunk_.size();
            if (!fill())
                return true;
        }
        return false;
    }

    QIODevice& device_;
    const std::atomic_bool& cancel_;
    QByteArray chunk_;
    qsizetype pos_ = 0; // the first byte of chunk_ not yet handed out
};

// The lines read ahead of the record being tried.
class PendingLines {
public:
    PendingLines(QIODevice& device, const std::atomic_bool& cancel)
        : source_(device, cancel), cancel_(cancel) {}

    // At least `count` lines ahead, unless the device ends first.
    bool fill(std::size_t count) {
        while (lines_.size() < count) {
            Line line;
            if (!source_.next(line))
                return false;
            lines_.push_back(std::move(line));
        }
        return true;
    }
    const Line& front() const { return lines_.front(); }
    void drop(std::size_t count) {
        lines_.erase(lines_.begin(), lines_.begin() + std::ptrdiff_t(count));
    }

    // The shortest run of lines from the front that closes every quote, joined with
    // their own line ends, and how many lines it took; nothing when no run within the
    // bound does. A run ends at the first line that closes the quote, so every line
    // is joined at most twice however the runs fail.
    std::optional<QByteArray> run(std::size_t& used) {
        used = 1;
        QByteArray record = lines_.front().text;
        bool tooLong = lines_.front().tooLong;
        bool open = lines_.front().quotesOdd;
        while (!tooLong && open && !cancel_.load(std::memory_order_relaxed) && fill(used + 1)) {
            const Line& next = lines_[used];
            if (record.size() + 2 + next.text.size() > MaxLine)
                break;
            record += lines_[used - 1].crlf ? "\r\n" : "\n";
            record += next.text;
            tooLong = next.tooLong;
            open = open != next.quotesOdd;
            ++used;
        }
        if (tooLong || open)
            return std::nullopt;
        return record;
    }

private:
    LineSource source_;
    const std::atomic_bool& cancel_;
    std::deque<Line> lines_;
};
HistoryReadResult readFullRecords(QIODevice& device, qint64 fromMs, qint64 toMs,
                                  const HistoryRecordSink& sink, const std::atomic_bool& cancel) {
    HistoryReadResult result;
    PendingLines pending(device, cancel);
    if (pending.fill(1) && pending.front().text == HeaderLine) {
        pending.drop(1);
    } else if (pending.fill(1) && pending.front().text.startsWith("time,")) {
        ++result.skipped; // another layout's header: the whole file is skipped
        return result;
    }
    while (pending.fill(1)) {
        if (cancel.load(std::memory_order_relaxed))
            break;
        // A run that is no record costs only its first line, so a half line with an
        // open quote never takes the good lines after it along.
        std::size_t used = 1;
        const auto record = pending.run(used);
        const auto parsed = record ? parseFullRecord(*record) : std::nullopt;
        if (!parsed) {
            ++result.skipped;
            pending.drop(1);
            continue;
        }
        pending.drop(used);
        if (parsed->sample.msecs >= fromMs && parsed->sample.msecs < toMs) {
            ++result.samples;
            sink(*parsed); // its views point into `record`, which outlives the call
        }
    }
    result.cancelled = cancel.load(std::memory_order_relaxed);
    return result;
}

} // namespace

HistoryReadResult readRecords(QIODevice& device, qint64 fromMs, qint64 toMs,
                              const HistorySampleSink& sink, const std::atomic_bool& cancel) {
    return readFullRecords(
        device, fromMs, toMs, [&sink](const HistoryRecord& r) { sink(r.sample); }, cancel);
}

namespace {
// A plain file as it is; a compressed one unpacked into memory, where the reading
// sees it as it saw the plain file. Either is refused past MaxFileSize.
bool openForReading(const DayFile& file, QFile& plain, QBuffer& unpacked) {
    QString error;
    if (file.compressed) {
        auto content = readCompressedDayFile(file.path, MaxFileSize, error);
        if (!content) {
            warnOnce(file.path, error + QStringLiteral(", not read"));
            return false;
        }
        unpacked.setData(*content);
        return unpacked.open(QIODevice::ReadOnly);
    }
    if (!openDayFile(plain, file.path, DayFileAccess::Read, error)) {
        warnOnce(file.path, error + QStringLiteral(", not read"));
        return false;
    }
    if (plain.size() > MaxFileSize) {
        warnOnce(file.path, QStringLiteral("larger than %1 MiB, not read").arg(MaxFileSize >> 20));
        return false;
    }
    return true;
}
} // namespace

HistoryReadResult readHistory(const HistoryQuery& query, const HistorySampleSink& sink,
                              const std::atomic_bool& cancel) {
    return readHistoryRecords(
        query, [&sink](const HistoryRecord& r) { sink(r.sample); }, cancel);
}

HistoryReadResult readHistoryRecords(const HistoryQuery& query, const HistoryRecordSink& sink,
                                     const std::atomic_bool& cancel) {
    HistoryReadResult total;
    if (query.fromMs >= query.toMs)
        return total;
    // Files are named by the local date they were written in; a day either side
    // covers files written while another zone was the local one.
    const QDate firstDay =
        QDateTime::fromMSecsSinceEpoch(query.fromMs, query.zone).date().addDays(-1);
    const QDate lastDay =
        QDateTime::fromMSecsSinceEpoch(query.toMs - 1, query.zone).date().addDays(1);
    for (const DayFile& file : listDayFiles(query.folder, query.moduleIndex, query.namePrefix)) {
        if (file.day < firstDay || file.day > lastDay)
            continue;
        QFile plain;
        QBuffer unpacked;
        if (!openForReading(file, plain, unpacked))
            continue;
        QIODevice& device = file.compressed ? static_cast<QIODevice&>(unpacked) : plain;
        const HistoryReadResult part =
            readFullRecords(device, query.fromMs, query.toMs, sink, cancel);
        total.samples += part.samples;
        total.skipped += part.skipped;
        if (part.cancelled) {
            total.cancelled = true;
            break;
        }
    }
    return total;
}

} // namespace history
