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

namespace history {

namespace {
// A record is a few hundred bytes even with a long alias: longer lines are garbage.
constexpr qint64 MaxLine = 4096;
// A quoted alias may hold line breaks; a record never spans more lines than this.
constexpr std::size_t MaxRecordLines = 8;
// A day of records at one a second is a few tens of MiB; a larger file is no day
// file, and a sparse one would keep the reader busy for minutes.
constexpr qint64 MaxFileSize = qint64(256) << 20;

// Physical lines of a device without their line ends, overlong ones cut off and
// marked, so one garbage line costs a bounded amount of memory.
class LineSource {
public:
    LineSource(QIODevice& device, const std::atomic_bool& cancel)
        : device_(device), cancel_(cancel), buffer_(MaxLine + 1, '\0') {}

    // False at the end, or once cancelled. `tooLong` says the line was cut off (and
    // is not a record).
    bool next(QByteArray& line, bool& tooLong) {
        tooLong = false;
        const qint64 n = device_.readLine(buffer_.data(), MaxLine + 1);
        if (n <= 0)
            return false;
        line = QByteArray(buffer_.constData(), n);
        if (line.endsWith('\n')) {
            line.chop(1);
        } else if (!device_.atEnd()) {
            tooLong = true;
            if (!skipRestOfLine())
                return false;
        }
        if (line.endsWith('\r'))
            line.chop(1);
        return true;
    }

private:
    // A piece at a time, so that a line without end (zeros of a sparse file) is left
    // soon after the cancel.
    bool skipRestOfLine() {
        while (!cancel_.load(std::memory_order_relaxed)) {
            const qint64 n = device_.readLine(buffer_.data(), MaxLine + 1);
            if (n <= 0 || buffer_[n - 1] == '\n')
                return true;
        }
        return false;
    }

    QIODevice& device_;
    const std::atomic_bool& cancel_;
    QByteArray buffer_;
};

bool quoteOpen(const QByteArray& text) {
    return text.count('"') % 2 != 0;
}

struct Line {
    QByteArray text;
    bool tooLong = false;
};
} // namespace

HistoryReadResult readRecords(QIODevice& device, qint64 fromMs, qint64 toMs,
                              const HistorySampleSink& sink, const std::atomic_bool& cancel) {
    HistoryReadResult result;
    LineSource source(device, cancel);
    std::deque<Line> pending;
    const auto fill = [&](std::size_t count) {
        while (pending.size() < count) {
            Line line;
            if (!source.next(line.text, line.tooLong))
                return false;
            pending.push_back(std::move(line));
        }
        return true;
    };

    if (fill(1) && pending.front().text == HeaderLine) {
        pending.pop_front();
    } else if (!pending.empty() && pending.front().text.startsWith("time,")) {
        ++result.skipped; // another layout's header: the whole file is skipped
        return result;
    }
    while (fill(1)) {
        if (cancel.load(std::memory_order_relaxed))
            break;
        // The shortest run of lines that closes every quote, tried whole; when it
        // is no record, only its first line is dropped, so a half line with an open
        // quote never takes the good lines after it along.
        std::size_t used = 1;
        QByteArray record = pending.front().text;
        bool tooLong = pending.front().tooLong;
        while (!tooLong && quoteOpen(record) && used < MaxRecordLines && fill(used + 1)) {
            record += '\n';
            record += pending[used].text;
            tooLong = pending[used].tooLong;
            ++used;
        }
        const auto sample = tooLong ? std::nullopt : parseRecord(record);
        if (!sample) {
            ++result.skipped;
            pending.pop_front();
            continue;
        }
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(used));
        if (sample->msecs >= fromMs && sample->msecs < toMs) {
            ++result.samples;
            sink(*sample);
        }
    }
    result.cancelled = cancel.load(std::memory_order_relaxed);
    return result;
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
    HistoryReadResult total;
    if (query.fromMs >= query.toMs)
        return total;
    // Files are named by the local date they were written in; a day either side
    // covers files written while another zone was the local one.
    const QDate firstDay =
        QDateTime::fromMSecsSinceEpoch(query.fromMs, query.zone).date().addDays(-1);
    const QDate lastDay =
        QDateTime::fromMSecsSinceEpoch(query.toMs - 1, query.zone).date().addDays(1);
    for (const DayFile& file : listDayFiles(query.folder, query.moduleIndex)) {
        if (file.day < firstDay || file.day > lastDay)
            continue;
        QFile plain;
        QBuffer unpacked;
        if (!openForReading(file, plain, unpacked))
            continue;
        QIODevice& device = file.compressed ? static_cast<QIODevice&>(unpacked) : plain;
        const HistoryReadResult part = readRecords(device, query.fromMs, query.toMs, sink, cancel);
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
