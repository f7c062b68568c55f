#include "history/HistoryReader.h"

#include "history/DayFileOpen.h"
#include "history/HistoryCsv.h"
#include "history/HistoryFiles.h"
#include "history/HistoryParse.h"
#include "history/HistoryWarn.h"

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
    // is not a record), `crlf` that it ended in CR LF.
    bool next(QByteArray& line, bool& tooLong, bool& crlf) {
        tooLong = false;
        crlf = false;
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
        if (line.endsWith('\r')) {
            line.chop(1);
            crlf = true;
        }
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
    bool crlf = false; // a CR LF inside a quoted alias is part of it
};

HistoryReadResult readFullRecords(QIODevice& device, qint64 fromMs, qint64 toMs,
                                  const HistoryRecordSink& sink, const std::atomic_bool& cancel) {
    HistoryReadResult result;
    LineSource source(device, cancel);
    std::deque<Line> pending;
    const auto fill = [&](std::size_t count) {
        while (pending.size() < count) {
            Line line;
            if (!source.next(line.text, line.tooLong, line.crlf))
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
            record += pending[used - 1].crlf ? "\r\n" : "\n";
            record += pending[used].text;
            tooLong = pending[used].tooLong;
            ++used;
        }
        const auto parsed = tooLong ? std::nullopt : parseFullRecord(record);
        if (!parsed) {
            ++result.skipped;
            pending.pop_front();
            continue;
        }
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(used));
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
    for (const DayFile& file : listDayFiles(query.folder, query.moduleIndex)) {
        if (file.day < firstDay || file.day > lastDay)
            continue;
        QFile device;
        QString error;
        if (!openDayFile(device, file.path, DayFileAccess::Read, error)) {
            warnOnce(file.path, error + QStringLiteral(", not read"));
            continue;
        }
        if (device.size() > MaxFileSize) {
            warnOnce(file.path,
                     QStringLiteral("larger than %1 MiB, not read").arg(MaxFileSize >> 20));
            continue;
        }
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
