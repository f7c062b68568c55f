/*
 * Reduces a module's history over a time range to a bounded number of buckets and writes them as
 * JSON. Samples from the day files, then the latest snapshot if it is newer, go through
 * Reducer::add() in order of time. The decimator keeps the extremes and marks per column, while
 * the reducer keeps the last value beside them. When all samples are in, json() walks the columns
 * once, writing the buckets and joining neighbouring marks into periods.
 */
#include "web/HistoryChart.h"

#include "core/Channels.h"
#include "core/DeviceUnits.h"
#include "history/TrendDecimator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace webhistory {

namespace {

// Two decimals keep the JSON short: 21.4567 becomes 21.46.
double rounded(double celsius) {
    return std::round(celsius * 100.0) / 100.0;
}

// Buckets that start at `from` exactly, so the first one is as wide as the others.
TrendGrid gridOf(const HistoryRange& range) {
    // Both divisions round up. A span of 1000 ms at 7 points gives a width of (1000 + 6) / 7 = 143
    // ms and (1000 + 142) / 143 = 7 columns. Rounding the width down to 142 would need an eighth
    // column, more than was asked for. The span and points must be above zero, which
    // historyRange() checks for the span.
    const qint64 span = range.toMs - range.fromMs;
    TrendGrid grid;
    grid.firstMs = range.fromMs;
    grid.widthMs = std::max<qint64>(1, (span + range.points - 1) / range.points);
    grid.columns = int((span + grid.widthMs - 1) / grid.widthMs);
    return grid;
}

// The decimator's columns, with the last value of each channel beside them.
class Reducer {
public:
    // The size of last_ comes from the decimator's grid, so decimator_ must stay declared before
    // last_: members are built in the order of declaration.
    explicit Reducer(const HistoryRange& range)
        : decimator_(gridOf(range)), last_(std::size_t(decimator_.grid().columns)),
          toMs_(range.toMs) {}

    void add(const HistorySample& s) {
        decimator_.add(s);
        // Counted before the column check, so a record from before the range also moves it.
        // chart() compares the latest snapshot with this time.
        latestMs_ = std::max(latestMs_, s.msecs);
        const auto index = decimator_.grid().column(s.msecs);
        if (!index || s.link != Snapshot::Link::Ok)
            return;
        // Only channels used as PT100 have a temperature to convert. Each later sample overwrites
        // the one before, so the value is the bucket's last only while samples arrive in order of
        // time.
        for (int ch = 0; ch < 3; ++ch)
            if (sensors::channelKind(s.sensorOption, ch) == sensors::ChannelKind::Pt100)
                last_[std::size_t(*index)][std::size_t(ch)] =
                    devunits::toCelsius(s.deviceValue[ch]);
    }
    qint64 latestMs() const { return latestMs_; }

    QJsonObject json() const {
        const TrendGrid& grid = decimator_.grid();
        const auto& columns = decimator_.columns();
        QJsonArray buckets;
        Periods warning, alarm, gap, fault;
        for (int c = 0; c < grid.columns; ++c) {
            const TrendColumn& column = columns[std::size_t(c)];
            const qint64 start = grid.firstMs + c * grid.widthMs;
            // The last bucket can reach past the range, as the width was rounded up: with 7
            // buckets of 143 ms over 1000 ms it would end at 1001 and is cut to 1000.
            const qint64 end = std::min(start + grid.widthMs, toMs_);
            const bool faulty =
                column.sensorFault[0] || column.sensorFault[1] || column.sensorFault[2];
            // Marked for every column, before the empty ones are skipped below, so the periods
            // don't depend on which buckets are written.
            warning.mark(column.warningRelay, start, end);
            alarm.mark(column.alarmRelay, start, end);
            gap.mark(column.gap, start, end);
            fault.mark(faulty, start, end);
            QJsonArray channels;
            bool values = false;
            for (int ch = 0; ch < 3; ++ch) {
                const TrendColumn::Range& r = column.celsius[std::size_t(ch)];
                // A channel without values becomes null and keeps its position in the array. This
                // also keeps the 0.0 that last_ starts with from being shown as a measured value.
                if (r.empty()) {
                    channels.append(QJsonValue::Null);
                    continue;
                }
                values = true;
                channels.append(QJsonObject{
                    {QStringLiteral("min"), rounded(r.min)},
                    {QStringLiteral("max"), rounded(r.max)},
                    {QStringLiteral("last"), rounded(last_[std::size_t(c)][std::size_t(ch)])}});
            }
            // A bucket with nothing in it is left out: the chart leaves it empty.
            if (!values && !column.gap && !faulty && !column.warningRelay && !column.alarmRelay)
                continue;
            QJsonArray faults;
            for (const bool f : column.sensorFault)
                faults.append(f);
            buckets.append(QJsonObject{{QStringLiteral("time"), start},
                                       {QStringLiteral("channels"), channels},
                                       {QStringLiteral("warning_relay"), column.warningRelay},
                                       {QStringLiteral("alarm_relay"), column.alarmRelay},
                                       {QStringLiteral("gap"), column.gap},
                                       {QStringLiteral("paused"), column.paused},
                                       {QStringLiteral("sensor_fault"), faults}});
        }
        return {
            {QStringLiteral("bucket_ms"), grid.widthMs},
            {QStringLiteral("buckets"), buckets},
            {QStringLiteral("periods"), QJsonObject{{QStringLiteral("warning_relay"), warning.list},
                                                    {QStringLiteral("alarm_relay"), alarm.list},
                                                    {QStringLiteral("gap"), gap.list},
                                                    {QStringLiteral("sensor_fault"), fault.list}}}};
    }

private:
    // Runs of marked buckets as [from, to) pairs.
    struct Periods {
        QJsonArray list;
        qint64 from = -1;
        qint64 to = -1;
        // A marked bucket that starts where the last run ended extends that run; any other opens a
        // new one. With 10 ms buckets from 0 marked on, on, off, on, the list becomes [0,20],
        // [30,40]. An unmarked bucket changes nothing: the next marked one simply no longer starts
        // at to.
        void mark(bool on, qint64 start, qint64 end) {
            if (on && from >= 0 && to == start) {
                to = end;
                // The array holds copies, so the last pair has to be written again with its new
                // end. It exists, because from leaves -1 only when a pair is appended.
                list.replace(list.size() - 1, QJsonArray{from, to});
            } else if (on) {
                from = start;
                to = end;
                list.append(QJsonArray{from, to});
            }
        }
    };

    TrendDecimator decimator_;
    std::vector<std::array<double, 3>> last_;
    qint64 toMs_;
    // Lower than any real time, so with no records read the latest snapshot counts as newer.
    qint64 latestMs_ = std::numeric_limits<qint64>::min();
};

} // namespace

// Takes files by value because it sets the times in it. A module without a folder still gets a
// chart, with the latest snapshot as its only possible sample. After a cancel the result may cover
// just part of the range; HistoryApi then has no request left to send it to.
QByteArray chart(HistoryQuery files, const HistoryRange& range,
                 const std::optional<HistorySample>& latest, const std::atomic_bool& cancel) {
    Reducer reducer(range);
    qint64 samples = 0;
    if (!files.folder.isEmpty()) {
        // A record from shortly before still tells what held at the start.
        files.fromMs = range.fromMs - TrendDecimator::DefaultMaxSilenceMs;
        files.toMs = range.toMs;
        samples = history::readHistory(
                      files, [&reducer](const HistorySample& s) { reducer.add(s); }, cancel)
                      .samples;
    }
    // What the service measured since its day file's last line, as far as it holds it.
    if (latest && latest->msecs > reducer.latestMs() && latest->msecs >= range.fromMs &&
        latest->msecs < range.toMs) {
        // Being newer than what was read keeps a snapshot already in the day file from counting
        // twice. The range test matters for charts of the past, where the current snapshot has no
        // place.
        reducer.add(*latest);
        ++samples;
    }
    QJsonObject o = reducer.json();
    o.insert(QStringLiteral("from"), range.fromMs);
    o.insert(QStringLiteral("to"), range.toMs);
    o.insert(QStringLiteral("samples"), samples);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace webhistory
