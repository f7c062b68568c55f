#pragma once

#include "trend/TrendFrame.h"

#include <QTimeZone>
#include <optional>
#include <qcustomplot.h>

// The trend's drawing on the plotting library: one channel per colour as a band from
// its minimum to its maximum per column (a line where they meet), PTC channels as
// on/off steps, the thresholds as horizontal lines, relay periods and gaps as shaded
// bands, sensor faults as a red mark along their channel. Knows nothing of where
// the frame came from.
class TrendBands;

class TrendPlot : public QCustomPlot {
    Q_OBJECT
public:
    struct Thresholds {
        std::optional<double> warning; // display unit
        std::optional<double> alarm;
    };

    explicit TrendPlot(QWidget* parent = nullptr);

    void setTimeZone(const QTimeZone& zone);
    // Draws the frame in the unit; a link down (or nothing measured) up to nowMs shows the gap
    // to there. Replots once.
    void showFrame(const TrendFrame& frame, quint8 unitCode, const Thresholds& thresholds,
                   qint64 nowMs);
    // The visible time range; setting it is no user's zoom or pan.
    void setView(qint64 fromMs, qint64 toMs);
    qint64 viewFromMs() const;
    qint64 viewToMs() const;
    // Pixel columns of the plotting area, for the grid of the next frame.
    int plotWidth() const;
    // The cursor line at a time (none: hidden); redraws the top layer only.
    void showCursor(std::optional<qint64> ms);
    // Values ranged by the data again after a zoom of the values (Ctrl and the wheel);
    // shows with the next frame.
    void fitValues();
    bool valuesChosen() const { return valuesChosen_; }
    // The picture as PNG with a title line above the legend.
    bool savePngTitled(const QString& path, const QString& title);

signals:
    // Zoom or pan with the mouse.
    void viewChangedByUser(qint64 fromMs, qint64 toMs);
    // The mouse over the plotting area, at a time; nothing when it left.
    void cursorAt(std::optional<qint64> ms);

protected:
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Each tells whether a sensor fault was marked.
    bool drawTemperatures(const TrendFrame& frame, quint8 unitCode, const Thresholds& thresholds);
    bool drawPtc(const TrendFrame& frame);
    void drawBands(const TrendFrame& frame, qint64 nowMs);
    void drawDays(const TrendFrame& frame);
    void band(qint64 fromMs, qint64 toMs, const QBrush& brush);
    void thresholdLine(double value, const QColor& colour, const QString& text);
    void legendEntry(const QString& name, const QPen& pen, const QBrush& brush);
    void setTimeTicks(qint64 spanMs);
    void placeThresholdLabels();
    void wrapLegend();

    struct ThresholdLabel {
        QCPItemText* label;
        double value;
    };

    QSharedPointer<QCPAxisTickerDateTime> timeTicker_;
    TrendBands* bands_ = nullptr;
    QCPItemStraightLine* cursor_ = nullptr;
    bool settingView_ = false;
    bool valuesChosen_ = false;
    std::vector<ThresholdLabel> thresholdLabels_;
};
