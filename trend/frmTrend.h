#pragma once

#include "trend/TrendExport.h"
#include "trend/TrendFrame.h"
#include "trend/TrendImage.h"
#include "trend/TrendSource.h"

#include <QDate>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

struct ModuleState;
class QButtonGroup;
class QLabel;
class QTimer;
class TrendPlot;

// "Trend": the channels over time in the display unit, with thresholds, relay periods,
// gaps and sensor faults. Modeless, one instance; it deletes itself when closed and
// remembers its size and range. The last day comes from the recorder's ring on this
// thread; anything older is read from the day files on a worker, so the window never
// waits for a disk. Its workers end with it. It runs in a process of its own
// (TrendMirror), which ends when it is closed.
class frmTrend : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds since the epoch

    frmTrend(const ModuleState& state, TrendSources sources, QWidget* parent = nullptr);
    ~frmTrend() override;

    // The last `hours` up to now, following new samples.
    void showRange(int hours);
    // Any time range; it follows new samples when it reaches the present.
    void showView(qint64 fromMs, qint64 toMs);
    // A local calendar day, midnight to midnight ("Go to date…").
    void showDay(QDate day);
    // The view moved by a fraction of its span, as the arrow and page keys do.
    void panView(double fraction);
    // The values ranged by the data again after a zoom of the values.
    void fitValues();
    // New samples, a changed unit or thresholds, the clock moving on. The window's
    // timer calls it twice a second; tests call it directly.
    void tick();

    bool saveImage(const QString& path);
    // The visible range as CSV, written on a worker; exportFinished tells the outcome.
    void exportRange(const QString& path);

    bool reading() const { return readJob_ != nullptr; }
    bool live() const { return live_; }
    const TrendFrame& frame() const { return frame_; }
    TrendPlot* plot() const { return plot_; }
    void setClock(Clock clock) { clock_ = std::move(clock); }
    // The readout's text for a moment, as the cursor shows it.
    QString readoutAt(qint64 ms) const;

signals:
    // A frame was drawn after the view changed (at once from the ring, later from files).
    void frameShown();
    void exportFinished(qint64 rows, const QString& error);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct ReadJob;
    struct ExportJob;
    class Worker;

    void buildControls();
    void request(qint64 fromMs, qint64 toMs);
    void startRead(const TrendGrid& grid, qint64 toMs);
    void readDone(const std::shared_ptr<ReadJob>& job);
    void redraw();
    void userView(qint64 fromMs, qint64 toMs);
    bool reachesPresent(qint64 fromMs, qint64 toMs) const;
    void showCursor(std::optional<qint64> ms);
    void showReadout();
    void chooseDay();
    trendimage::Subject imageSubject() const;
    void chooseSaveImage();
    void chooseExport();
    void setStatus(const QString& text);
    void uncheckRanges();

    const ModuleState& state_;
    const TrendSources sources_;
    Clock clock_;

    TrendPlot* plot_ = nullptr;
    QButtonGroup* ranges_ = nullptr;
    QLabel* lblTrendReadout_ = nullptr;
    QLabel* lblTrendStatus_ = nullptr;
    QTimer* poll_ = nullptr;
    QTimer* settle_ = nullptr; // a zoom, pan or resize that has come to rest

    TrendFrame frame_;
    std::optional<qint64> cursorMs_;
    int rangeHours_ = 24;
    qint64 spanMs_ = 0;
    bool live_ = true;
    // What the drawing was made with, so a change shows at the next tick.
    quint8 drawnUnit_ = 0;
    qint16 drawnWarning_ = 0;
    qint16 drawnAlarm_ = 0;
    quint8 drawnOption_ = 0;
    std::shared_ptr<ReadJob> readJob_;
    std::shared_ptr<ExportJob> exportJob_;
    // Reads and exports each on a thread of their own, so a long export never holds up
    // a view's read.
    std::unique_ptr<Worker> reader_;
    std::unique_ptr<Worker> exporter_;
};
