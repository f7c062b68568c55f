#include "trend/TrendPlot.h"

#include "core/Channels.h"
#include "measure/Umrechnung.h"
#include "trend/TrendScale.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const std::array<QColor, 3> ChannelColours{QColor(31, 119, 180), QColor(148, 103, 189),
                                           QColor(23, 160, 150)};
const QColor WarningColour(245, 166, 35);
const QColor AlarmColour(214, 39, 40);
const QColor GapColour(120, 120, 120);
const QColor NightColour(40, 60, 140);

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr qint64 HourMs = 3'600'000;
constexpr qint64 DayMs = 24 * HourMs;
// PTC channels are stacked: each has its off and on level, one step apart, and a
// half step between channels.
constexpr double PtcChannelPitch = 1.5;

double seconds(qint64 ms) {
    return double(ms) / 1000.0;
}

QBrush translucent(const QColor& colour, int alpha, Qt::BrushStyle style = Qt::SolidPattern) {
    QColor c = colour;
    c.setAlpha(alpha);
    return QBrush(c, style);
}

// One channel as the two edges of its band, column by column; a gap breaks both.
struct Band {
    QVector<double> keys;
    QVector<double> low;
    QVector<double> high;
    void add(double key, double lowValue, double highValue) {
        keys << key;
        low << lowValue;
        high << highValue;
    }
    void gap(double key) {
        if (!keys.isEmpty() && std::isnan(low.back()))
            return;
        add(key, Nan, Nan);
    }
};
QPen faultPen() {
    QPen pen(translucent(AlarmColour, 170), 7);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// A PT100 channel in the display unit: its band, and the mark where its sensor was
// faulty, along the middle of the band as far as that is in `shown`.
struct ChannelTrace {
    Band band;
    Band fault;
    bool faulty = false;
};

ChannelTrace traceOf(const TrendFrame& frame, int ch, quint8 unitCode, const QCPRange& shown) {
    // A faulty reading lies far outside the values shown as a rule: its mark keeps
    // inside the plotting area, so the fault is seen.
    const double inset = shown.size() * 0.03;
    const auto markAt = [&](double value) {
        return std::clamp(value, shown.lower + inset, shown.upper - inset);
    };
    ChannelTrace trace;
    const auto& columns = frame.columns();
    const qint64 half = frame.grid().widthMs / 2;
    for (int c = 0; c < int(columns.size()); ++c) {
        const TrendColumn& column = columns[std::size_t(c)];
        const double key = seconds(frame.columnStartMs(c) + half);
        const auto& range = column.celsius[std::size_t(ch)];
        const bool fault = column.sensorFault[std::size_t(ch)];
        // A column the gap touches breaks the line, unless a sample lies in it too:
        // then its own value shows beside the gap.
        if (range.empty()) {
            if (column.gap)
                trace.band.gap(key);
            if (column.gap || !fault)
                trace.fault.gap(key);
            continue;
        }
        const double low = celsiusToUnit(range.min, unitCode);
        const double high = celsiusToUnit(range.max, unitCode);
        trace.band.add(key, low, high);
        if (fault)
            trace.fault.add(key, markAt((low + high) / 2), markAt((low + high) / 2));
        else
            trace.fault.gap(key);
        trace.faulty = trace.faulty || fault;
    }
    return trace;
}

// A PTC channel as steps between its off level `base` and its on level one above,
// marked like a PT100 channel where its sensor was faulty.
ChannelTrace ptcTraceOf(const TrendFrame& frame, int ch, double base) {
    ChannelTrace trace;
    const auto& columns = frame.columns();
    const auto& ptc = frame.ptc();
    for (int c = 0; c < int(columns.size()); ++c) {
        const TrendColumn& column = columns[std::size_t(c)];
        const double key = seconds(frame.columnStartMs(c));
        const auto& state = ptc[std::size_t(c)].state[std::size_t(ch)];
        const bool fault = column.sensorFault[std::size_t(ch)];
        // A column the gap touches breaks the line, unless a sample lies in it too:
        // then its own value shows beside the gap.
        if (state.empty()) {
            if (column.gap)
                trace.band.gap(key);
            if (column.gap || !fault)
                trace.fault.gap(key);
            continue;
        }
        trace.band.add(key, base + state.min, base + state.max);
        if (fault)
            trace.fault.add(key, base + state.max, base + state.max);
        else
            trace.fault.gap(key);
        trace.faulty = trace.faulty || fault;
    }
    return trace;
}

// The frame is one point per pixel column already: no sampling of the library's own,
// and no smoothing, which took three times as long as the drawing itself for a month.
void plain(QCPGraph* graph) {
    graph->setAdaptiveSampling(false);
    graph->setAntialiased(false);
    graph->setAntialiasedFill(false);
}
void drawChannel(QCustomPlot& plot, int ch, const ChannelTrace& trace, bool steps) {
    const QColor colour = ChannelColours[std::size_t(ch)];
    const auto style = steps ? QCPGraph::lsStepLeft : QCPGraph::lsLine;
    // The fault mark first, so the channel's line runs on top of it.
    QCPGraph* mark = plot.addGraph();
    // A line along the channel, with a disc at each column, so a fault of one column
    // still shows.
    mark->setPen(faultPen());
    mark->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, faultPen().color(), 9));
    mark->setData(trace.fault.keys, trace.fault.low, true);
    mark->removeFromLegend();

    QCPGraph* high = plot.addGraph();
    high->setName(QStringLiteral("Channel %1").arg(ch + 1));
    high->setPen(QPen(colour, steps ? 2.0 : 1.6));
    high->setData(trace.band.keys, trace.band.high, true);
    QCPGraph* low = plot.addGraph();
    low->setPen(high->pen());
    low->setBrush(translucent(colour, 80));
    low->setChannelFillGraph(high);
    low->setData(trace.band.keys, trace.band.low, true);
    low->removeFromLegend();
    for (QCPGraph* graph : {mark, high, low}) {
        graph->setLineStyle(style);
        plain(graph);
    }
}
// Ticks on the local wall clock: the library's own count steps from the epoch in UTC,
// which in a zone half an hour off gave 20:30, 23:30.
class LocalTimeTicker : public QCPAxisTickerDateTime {
protected:
    QVector<double> createTickVector(double /*tickStep*/, const QCPRange& range) override {
        QVector<double> ticks;
        for (const qint64 ms : trendscale::localTicks(qint64(std::ceil(range.lower * 1000.0)),
                                                      qint64(std::floor(range.upper * 1000.0)) + 1,
                                                      timeZone(), tickCount()))
            ticks << seconds(ms);
        return ticks;
    }
    int getSubTickCount(double /*tickStep*/) override { return 0; }
};

// Room right of the plotting area for the threshold labels, so none covers a line.
constexpr int PlainRightMargin = 12;
} // namespace

// Every shaded band in one layerable. Bands span the plotting area's whole height, and
// the painter fills a tall narrow rectangle row by row: a month's few hundred bands
// took 25 ms or more that way. Upright bands look the same on every row, so they are
// painted once into a strip a few rows high and the area is tiled with it (the hatch
// pattern repeats every 8 rows, so the tiles meet seamlessly).
class TrendBands : public QCPLayerable {
public:
    struct Band {
        qint64 fromMs;
        qint64 toMs;
        QBrush brush;
    };

    explicit TrendBands(QCustomPlot* plot) : QCPLayerable(plot, QStringLiteral("bands")) {}

    std::vector<Band> bands;

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override {
        painter->setAntialiasing(false);
    }
    QRect clipRect() const override { return mParentPlot->axisRect()->rect(); }
    void draw(QCPPainter* painter) override {
        const QCPAxis* x = mParentPlot->xAxis;
        const QRect area = clipRect();
        if (bands.empty() || area.isEmpty())
            return;
        constexpr int StripRows = 16;
        QImage strip(area.width(), StripRows, QImage::Format_ARGB32_Premultiplied);
        strip.fill(Qt::transparent);
        QPainter stripPainter(&strip);
        for (const Band& band : bands) {
            const double left = x->coordToPixel(seconds(band.fromMs)) - area.left();
            const double right = x->coordToPixel(seconds(band.toMs)) - area.left();
            if (right < 0 || left >= area.width())
                continue;
            // Whole pixels; a band narrower than one still shows.
            const int from = std::max(int(std::floor(left)), 0);
            const int to = std::min(std::max(int(std::ceil(right)), from + 1), area.width());
            stripPainter.fillRect(QRect(from, 0, to - from, StripRows), band.brush);
        }
        stripPainter.end();
        painter->setBrushOrigin(area.topLeft());
        painter->fillRect(area, QBrush(strip));
    }
};

TrendPlot::TrendPlot(QWidget* parent) : QCustomPlot(parent) {
    setObjectName(QStringLiteral("plotTrend"));
    timeTicker_ = QSharedPointer<LocalTimeTicker>::create();
    timeTicker_->setTickCount(8);
    xAxis->setTicker(timeTicker_);
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    axisRect()->setRangeDrag(Qt::Horizontal);
    axisRect()->setRangeZoom(Qt::Horizontal);
    axisRect()->setAutoMargins(QCP::msLeft | QCP::msTop | QCP::msBottom);
    axisRect()->setMargins(QMargins(0, 0, PlainRightMargin, 0));
    // Bands lie under the grid, the cursor on a layer of its own that redraws alone.
    addLayer(QStringLiteral("bands"), layer(QStringLiteral("grid")), limBelow);
    layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmBuffered);
    bands_ = new TrendBands(this);

    // The legend in a row of its own above the plotting area, so it hides no data.
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0, legend);
    plotLayout()->setRowStretchFactor(0, 0.001);
    legend->setVisible(true);
    legend->setFillOrder(QCPLegend::foColumnsFirst);
    legend->setBorderPen(Qt::NoPen);
    legend->setIconSize(18, 10);
    wrapLegend();

    // The wheel zooms the time; with Ctrl held it zooms the values, which then stay
    // as chosen until fitValues().
    connect(this, &QCustomPlot::mouseWheel, this, [this](QWheelEvent* event) {
        const bool values = event->modifiers().testFlag(Qt::ControlModifier);
        axisRect()->setRangeZoom(values ? Qt::Vertical : Qt::Horizontal);
        if (values)
            valuesChosen_ = true;
    });
    connect(yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange&) { placeThresholdLabels(); });

    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange& range) {
                setTimeTicks(qint64(range.size() * 1000.0));
                if (!settingView_)
                    emit viewChangedByUser(viewFromMs(), viewToMs());
            });
    connect(this, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) {
        const QPointF at = event->position();
        if (!axisRect()->rect().contains(at.toPoint())) {
            emit cursorAt(std::nullopt);
            return;
        }
        emit cursorAt(qint64(std::llround(xAxis->pixelToCoord(at.x()) * 1000.0)));
    });
}

void TrendPlot::setTimeZone(const QTimeZone& zone) {
    timeTicker_->setTimeZone(zone);
}

void TrendPlot::leaveEvent(QEvent* event) {
    QCustomPlot::leaveEvent(event);
    emit cursorAt(std::nullopt);
}

void TrendPlot::setTimeTicks(qint64 spanMs) {
    if (spanMs <= 26 * HourMs)
        timeTicker_->setDateTimeFormat(QStringLiteral("HH:mm"));
    else if (spanMs <= 8 * DayMs)
        timeTicker_->setDateTimeFormat(QStringLiteral("ddd dd.MM.\nHH:mm"));
    else
        timeTicker_->setDateTimeFormat(QStringLiteral("dd.MM."));
}

void TrendPlot::setView(qint64 fromMs, qint64 toMs) {
    settingView_ = true;
    xAxis->setRange(seconds(fromMs), seconds(toMs));
    settingView_ = false;
    replot(rpQueuedReplot);
}

qint64 TrendPlot::viewFromMs() const {
    return qint64(std::llround(xAxis->range().lower * 1000.0));
}

qint64 TrendPlot::viewToMs() const {
    return qint64(std::llround(xAxis->range().upper * 1000.0));
}

int TrendPlot::plotWidth() const {
    // The plotting area is known once laid out; before that, the widget less the axis.
    const int area = axisRect()->width();
    return area > 50 ? area : std::max(width() - 90, 100);
}

void TrendPlot::showCursor(std::optional<qint64> ms) {
    cursor_->setVisible(ms.has_value());
    if (ms) {
        cursor_->point1->setCoords(seconds(*ms), 0);
        cursor_->point2->setCoords(seconds(*ms), 1);
    }
    layer(QStringLiteral("overlay"))->replot();
}

void TrendPlot::showFrame(const TrendFrame& frame, quint8 unitCode, const Thresholds& thresholds,
                          qint64 nowMs) {
    const bool cursorShown = cursor_ && cursor_->visible();
    const QCPItemPosition* cursorAt = cursor_ ? cursor_->point1 : nullptr;
    const double cursorKey = cursorAt ? cursorAt->key() : 0.0;
    clearPlottables();
    clearItems();
    thresholdLabels_.clear();
    bands_->bands.clear();
    cursor_ = new QCPItemStraightLine(this);
    cursor_->setLayer(QStringLiteral("overlay"));
    cursor_->setPen(QPen(QColor(60, 60, 60), 1, Qt::DashLine));
    cursor_->point1->setCoords(cursorKey, 0);
    cursor_->point2->setCoords(cursorKey, 1);
    cursor_->setVisible(cursorShown);

    bool ptc = false;
    for (int ch = 0; ch < 3; ++ch)
        ptc = ptc || sensors::channelKind(frame.sensorOption(), ch) == sensors::ChannelKind::Ptc;
    const bool anyFault = ptc ? drawPtc(frame) : drawTemperatures(frame, unitCode, thresholds);
    if (anyFault)
        legendEntry(QStringLiteral("Sensor fault"), faultPen(), Qt::NoBrush);
    drawBands(frame, nowMs);
    wrapLegend();
    replot(rpQueuedReplot);
}

bool TrendPlot::drawTemperatures(const TrendFrame& frame, quint8 unitCode,
                                 const Thresholds& thresholds) {
    yAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    const QString suffix = QString::fromUtf16(unitSuffixFor(unitCode));
    yAxis->setLabel(suffix.isEmpty() ? QStringLiteral("device units") : suffix);

    std::vector<double> lines;
    if (thresholds.warning) {
        thresholdLine(*thresholds.warning, WarningColour,
                      QStringLiteral("Warning %1 %2").arg(*thresholds.warning).arg(suffix));
        lines.push_back(*thresholds.warning);
    }
    if (thresholds.alarm) {
        thresholdLine(*thresholds.alarm, AlarmColour,
                      QStringLiteral("Alarm %1 %2").arg(*thresholds.alarm).arg(suffix));
        lines.push_back(*thresholds.alarm);
    }
    if (!valuesChosen_) {
        const auto range = trendscale::autoRange(
            trendscale::dataSpan(frame, viewFromMs(), viewToMs(), unitCode), lines);
        yAxis->setRange(range.low, range.high);
    }
    placeThresholdLabels();
    bool anyFault = false;
    for (int ch = 0; ch < 3; ++ch) {
        if (sensors::channelKind(frame.sensorOption(), ch) != sensors::ChannelKind::Pt100)
            continue;
        const ChannelTrace trace = traceOf(frame, ch, unitCode, yAxis->range());
        anyFault = anyFault || trace.faulty;
        drawChannel(*this, ch, trace, false);
    }
    return anyFault;
}

bool TrendPlot::drawPtc(const TrendFrame& frame) {
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    yAxis->setTicker(ticker);
    yAxis->setLabel(QString());
    int used = 0;
    for (int ch = 0; ch < 3; ++ch)
        used += sensors::channelKind(frame.sensorOption(), ch) == sensors::ChannelKind::Ptc;

    bool anyFault = false;
    int row = 0;
    for (int ch = 0; ch < 3; ++ch) {
        if (sensors::channelKind(frame.sensorOption(), ch) != sensors::ChannelKind::Ptc)
            continue;
        // Channel 1 on top.
        const double base = PtcChannelPitch * (used - 1 - row++);
        ticker->addTick(base, QStringLiteral("Ch %1 OFF").arg(ch + 1));
        ticker->addTick(base + 1, QStringLiteral("Ch %1 ON").arg(ch + 1));
        const ChannelTrace trace = ptcTraceOf(frame, ch, base);
        anyFault = anyFault || trace.faulty;
        drawChannel(*this, ch, trace, true);
    }
    yAxis->setRange(-0.5, PtcChannelPitch * std::max(used - 1, 0) + 1.5);
    return anyFault;
}

void TrendPlot::drawBands(const TrendFrame& frame, qint64 nowMs) {
    drawDays(frame);
    const auto& columns = frame.columns();
    const auto span = [&](const ColumnRun& run) {
        return std::pair(frame.columnStartMs(run.first), frame.columnStartMs(run.last + 1));
    };
    const QBrush warning = translucent(WarningColour, 85);
    const QBrush alarm = translucent(AlarmColour, 75);
    const QBrush gap = translucent(GapColour, 110, Qt::BDiagPattern);
    const QBrush gapGround = translucent(GapColour, 35);

    const auto warnings = columnRuns(columns, [](const TrendColumn& c) { return c.warningRelay; });
    const auto alarms = columnRuns(columns, [](const TrendColumn& c) { return c.alarmRelay; });
    auto gaps = columnRuns(columns, [](const TrendColumn& c) { return c.gap; });
    for (const ColumnRun& run : warnings)
        band(span(run).first, span(run).second, warning);
    for (const ColumnRun& run : alarms)
        band(span(run).first, span(run).second, alarm);
    const auto gapBand = [&](qint64 from, qint64 to) {
        band(from, to, gapGround);
        band(from, to, gap);
    };
    for (const ColumnRun& run : gaps)
        gapBand(span(run).first, span(run).second);
    // A link that is down now, or nothing measured for longer than a cycle can take:
    // the gap runs on to the present.
    const auto& last = frame.last();
    const bool downNow = last && nowMs > last->msecs &&
                         (last->link != Snapshot::Link::Ok ||
                          nowMs - last->msecs > TrendDecimator::DefaultMaxSilenceMs);
    if (downNow)
        gapBand(last->msecs, nowMs);

    if (!warnings.empty())
        legendEntry(QStringLiteral("Warning relay on"), Qt::NoPen, warning);
    if (!alarms.empty())
        legendEntry(QStringLiteral("Alarm relay on"), Qt::NoPen, alarm);
    if (!gaps.empty() || downNow)
        legendEntry(QStringLiteral("No link"), QPen(GapColour), gap);
}

// Where the view spans a few days at most: each local midnight with its date, and the
// nights from 22:00 to 06:00 lightly shaded, so the last night is found at a glance.
void TrendPlot::drawDays(const TrendFrame& frame) {
    if (frame.endMs() - frame.grid().firstMs > 8 * DayMs)
        return;
    const QTimeZone zone = timeTicker_->timeZone();
    const auto at = [&zone](QDate day, int hour) {
        return QDateTime(day, QTime(hour, 0), zone).toMSecsSinceEpoch();
    };
    const QBrush night = translucent(NightColour, 26);
    bool anyNight = false;
    QDate day = QDateTime::fromMSecsSinceEpoch(frame.grid().firstMs, zone).date();
    for (; at(day.addDays(-1), 22) < frame.endMs(); day = day.addDays(1)) {
        const qint64 from = std::max(at(day.addDays(-1), 22), frame.grid().firstMs);
        const qint64 to = std::min(at(day, 6), frame.endMs());
        if (from < to) {
            band(from, to, night);
            anyNight = true;
        }
        const qint64 midnight = at(day, 0);
        if (midnight <= frame.grid().firstMs || midnight >= frame.endMs())
            continue;
        auto* line = new QCPItemStraightLine(this);
        line->setLayer(QStringLiteral("bands"));
        line->setPen(QPen(QColor(90, 90, 90), 1, Qt::DotLine));
        line->point1->setCoords(seconds(midnight), 0);
        line->point2->setCoords(seconds(midnight), 1);
        auto* label = new QCPItemText(this);
        label->setLayer(QStringLiteral("bands"));
        label->position->setTypeX(QCPItemPosition::ptPlotCoords);
        label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        label->position->setCoords(seconds(midnight), 0.0);
        label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setPadding(QMargins(4, 2, 4, 2));
        label->setColor(QColor(70, 70, 70));
        label->setText(QLocale().toString(day, QStringLiteral("ddd dd.MM.")));
    }
    if (anyNight)
        legendEntry(QStringLiteral("Night 22-6 h"), Qt::NoPen, night);
}

void TrendPlot::band(qint64 fromMs, qint64 toMs, const QBrush& brush) {
    bands_->bands.push_back({fromMs, toMs, brush});
}

void TrendPlot::thresholdLine(double value, const QColor& colour, const QString& text) {
    auto* line = new QCPItemStraightLine(this);
    line->setPen(QPen(colour, 1.5, Qt::DashLine));
    line->point1->setCoords(0, value);
    line->point2->setCoords(1, value);
    auto* label = new QCPItemText(this);
    label->setClipToAxisRect(false);
    label->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
    label->position->setTypeY(QCPItemPosition::ptPlotCoords);
    label->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setPadding(QMargins(4, 0, 2, 0));
    label->setColor(colour.darker(130));
    label->setText(text);
    thresholdLabels_.push_back({label, value});
}

// Beside the plotting area at the threshold's height; one out of view sits at the edge
// it lies beyond, so it is still told.
void TrendPlot::placeThresholdLabels() {
    int widest = 0;
    const QCPRange range = yAxis->range();
    for (const auto& [label, value] : thresholdLabels_) {
        label->position->setCoords(1.0, std::clamp(value, range.lower, range.upper));
        widest = std::max(widest, QFontMetrics(label->font()).horizontalAdvance(label->text()));
    }
    const int right = thresholdLabels_.empty() ? PlainRightMargin : widest + 12;
    if (axisRect()->margins().right() != right)
        axisRect()->setMargins(QMargins(0, 0, right, 0));
}

void TrendPlot::legendEntry(const QString& name, const QPen& pen, const QBrush& brush) {
    // A plottable without data stands for the marks and bands in the legend: a graph
    // shows its line, bars a box of their brush.
    if (brush.style() == Qt::NoBrush) {
        QCPGraph* entry = addGraph();
        entry->setName(name);
        entry->setPen(pen);
        return;
    }
    auto* entry = new QCPBars(xAxis, yAxis);
    entry->setName(name);
    entry->setPen(pen);
    entry->setBrush(brush);
}

void TrendPlot::fitValues() {
    valuesChosen_ = false;
}

void TrendPlot::wrapLegend() {
    // Entries side by side as far as the widest of them fits, then on a row below: the
    // entries differ by view (the night band shows only where the view holds a night).
    int widest = 150;
    for (int i = 0; i < legend->elementCount(); ++i)
        if (const QCPLayoutElement* entry = legend->elementAt(i))
            widest = std::max(widest, entry->minimumOuterSizeHint().width());
    const int spacing = legend->columnSpacing();
    legend->setWrap(std::max(1, (width() - 20 + spacing) / (widest + spacing)));
}

void TrendPlot::resizeEvent(QResizeEvent* event) {
    wrapLegend();
    QCustomPlot::resizeEvent(event);
}

bool TrendPlot::savePngTitled(const QString& path, const QString& title) {
    // The title only in the picture: a row above the legend for the time of the save.
    plotLayout()->insertRow(0);
    auto* heading = new QCPTextElement(this, title,
                                       QFont(font().family(), font().pointSize() + 1, QFont::Bold));
    plotLayout()->addElement(0, 0, heading);
    plotLayout()->setRowStretchFactor(0, 0.001);
    const bool saved = savePng(path);
    plotLayout()->remove(heading);
    plotLayout()->simplify();
    replot(rpQueuedReplot);
    return saved;
}
