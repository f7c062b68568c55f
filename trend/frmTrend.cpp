#include "trend/frmTrend.h"

#include "core/Channels.h"
#include "core/HistorySettings.h"
#include "core/ModuleState.h"
#include "core/MsgBox.h"
#include "measure/Umrechnung.h"
#include "trend/TrendImage.h"
#include "trend/TrendPlot.h"
#include "trend/TrendScale.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr qint64 HourMs = 3600 * 1000LL;
// Columns past the present, so a live view takes a while of new samples on its grid.
constexpr int AheadColumns = 40;
constexpr int PollMs = 500;
constexpr int SettleMs = 250;

QString rangeName(int hours) {
    return hours < 24 * 7 ? QStringLiteral("%1 h").arg(hours)
                          : QStringLiteral("%1 d").arg(hours / 24);
}

QString momentText(qint64 ms, const QTimeZone& zone) {
    return QDateTime::fromMSecsSinceEpoch(ms, zone).toString(
        QStringLiteral("ddd dd.MM.yyyy HH:mm:ss"));
}

QString rangeObjectName(int hours) {
    return QStringLiteral("cmdRange") + rangeName(hours).remove(u' ');
}

// The toolkit splits a large fill over the shared pool, a thread per core, and starts
// those threads from the window's own: on a machine with many cores, a month drawn at
// once made the window work longer at a stretch than with two.
void limitDrawingThreads() {
    constexpr int DrawingThreads = 2;
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(std::min(pool->maxThreadCount(), DrawingThreads));
}
} // namespace

// One thread for one kind of job, started by the first and ended with the window; jobs
// run one after another. glibc gives each thread that allocates an arena of its own
// and keeps it, and a part of it resident, when the thread ends: a thread per read left
// one such arena behind for every read that overlapped another.
class frmTrend::Worker {
public:
    explicit Worker(QObject* receiver) : receiver_(receiver) {}
    ~Worker() {
        if (thread_) {
            thread_->quit();
            thread_->wait();
        }
        context_.reset(); // its thread has ended
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // `work` on the worker, then `done` on the receiver's thread, unless the receiver
    // is gone by then.
    void run(std::function<void()> work, std::function<void()> done) {
        if (!thread_) {
            thread_ = std::make_unique<QThread>();
            context_ = std::make_unique<QObject>(); // the jobs' receiver on that thread
            context_->moveToThread(thread_.get());
            thread_->start(QThread::LowPriority);
        }
        QMetaObject::invokeMethod(
            context_.get(),
            [receiver = receiver_, work = std::move(work), done = std::move(done)] {
                work();
                QMetaObject::invokeMethod(receiver, done, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

private:
    QObject* const receiver_;
    std::unique_ptr<QThread> thread_;
    std::unique_ptr<QObject> context_;
};

struct frmTrend::ReadJob {
    TrendSources sources;
    TrendGrid grid;
    qint64 toMs = 0;
    std::shared_ptr<std::atomic_bool> cancel = std::make_shared<std::atomic_bool>(false);
    TrendFrame frame;
};

struct frmTrend::ExportJob {
    std::shared_ptr<std::atomic_bool> cancel = std::make_shared<std::atomic_bool>(false);
    TrendExportResult result;
};

frmTrend::frmTrend(const ModuleState& state, TrendSources sources, QWidget* parent)
    : QWidget(parent, Qt::Window), state_(state), sources_(std::move(sources)),
      clock_([] { return QDateTime::currentMSecsSinceEpoch(); }) {
    setObjectName(QStringLiteral("frmTrend"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Trend - %1").arg(state_.ModuleAlias));
    limitDrawingThreads();
    buildControls();

    poll_ = new QTimer(this);
    poll_->setObjectName(QStringLiteral("TrendPoll"));
    connect(poll_, &QTimer::timeout, this, &frmTrend::tick);
    poll_->start(PollMs);

    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(SettleMs);
    connect(settle_, &QTimer::timeout, this, [this] {
        request(plot_->viewFromMs(), plot_->viewToMs());
        // The values follow what is in view now, also where the frame needed no new read.
        if (!reading())
            redraw();
    });

    const auto stored = settings::TrendSettings::read();
    resize(stored.size);
    showRange(stored.rangeHours);
}

frmTrend::~frmTrend() {
    // Earlier jobs were cancelled when these replaced them.
    if (readJob_)
        *readJob_->cancel = true;
    if (exportJob_)
        *exportJob_->cancel = true;
    reader_.reset();
    exporter_.reset();
}

void frmTrend::buildControls() {
    auto* bar = new QHBoxLayout;
    ranges_ = new QButtonGroup(this);
    for (const int hours : settings::TrendRangeHours) {
        auto* button = new QToolButton(this);
        button->setObjectName(rangeObjectName(hours));
        button->setText(rangeName(hours));
        button->setCheckable(true);
        button->setAutoRaise(true);
        ranges_->addButton(button, hours);
        bar->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, hours] {
            showRange(hours);
            settings::TrendSettings{size(), hours}.write();
        });
    }
    bar->addStretch(1);
    const auto action = [&](const char* name, const QString& text, auto&& slot) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, slot);
        bar->addWidget(button);
    };
    // Tool buttons beside the ranges, so the window stays as narrow as it was.
    const auto tool = [&](const char* name, const QString& text, const QString& tip, auto&& slot) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setText(text);
        button->setToolTip(tip);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, slot);
        bar->insertWidget(bar->count() - 1, button);
    };
    tool("cmdGoToDate", QStringLiteral("Date…"), QStringLiteral("Go to a day of the history"),
         [this] { chooseDay(); });
    tool("cmdFitValues", QStringLiteral("Fit"),
         QStringLiteral("Range the values by the data in view (F); Ctrl and the wheel zoom them"),
         [this] { fitValues(); });
    action("cmdSaveImage", QStringLiteral("Save image…"), [this] { chooseSaveImage(); });
    action("cmdExportRange", QStringLiteral("Export range…"), [this] { chooseExport(); });
    action("cmdOpenHistoryFolder", QStringLiteral("Open history folder"), [this] {
        QDir().mkpath(sources_.folder);
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(sources_.folder)))
            MsgBox(QStringLiteral("No program to open folders is set up on this system.\r\n\r\n"
                                  "The history folder is %1")
                       .arg(QDir::toNativeSeparators(sources_.folder)),
                   QStringLiteral("ZAV"), MsgIcon::Information);
    });

    plot_ = new TrendPlot(this);
    plot_->setTimeZone(sources_.zone);
    connect(plot_, &TrendPlot::viewChangedByUser, this, &frmTrend::userView);
    connect(plot_, &TrendPlot::cursorAt, this, &frmTrend::showCursor);

    lblTrendReadout_ = new QLabel(this);
    lblTrendReadout_->setObjectName(QStringLiteral("lblTrendReadout"));
    lblTrendReadout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblTrendStatus_ = new QLabel(this);
    lblTrendStatus_->setObjectName(QStringLiteral("lblTrendStatus"));
    lblTrendStatus_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* foot = new QHBoxLayout;
    foot->addWidget(lblTrendReadout_, 1);
    foot->addWidget(lblTrendStatus_);

    // Keys move the view: the arrows a tenth of it where the plot has the focus (a click
    // gives it; on the range buttons they step through the ranges), Page Up and Down a
    // whole view; F fits the values to the data again.
    plot_->setFocusPolicy(Qt::StrongFocus);
    const auto key = [this](QWidget* on, const QKeySequence& sequence, auto&& slot) {
        auto* shortcut = new QShortcut(sequence, on);
        shortcut->setContext(on == this ? Qt::WindowShortcut : Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    key(plot_, Qt::Key_Left, [this] { panView(-0.1); });
    key(plot_, Qt::Key_Right, [this] { panView(0.1); });
    key(this, Qt::Key_PageUp, [this] { panView(-1.0); });
    key(this, Qt::Key_PageDown, [this] { panView(1.0); });
    key(this, Qt::Key_F, [this] { fitValues(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(plot_, 1);
    layout->addLayout(foot);
}

void frmTrend::showRange(int hours) {
    rangeHours_ = hours;
    if (QAbstractButton* button = ranges_->button(hours))
        button->setChecked(true);
    const qint64 now = clock_();
    showView(now - hours * HourMs, now);
}

void frmTrend::showView(qint64 fromMs, qint64 toMs) {
    live_ = reachesPresent(fromMs, toMs);
    plot_->setView(fromMs, toMs);
    request(fromMs, toMs);
}

void frmTrend::showDay(QDate day) {
    uncheckRanges();
    showView(day.startOfDay(sources_.zone).toMSecsSinceEpoch(),
             day.addDays(1).startOfDay(sources_.zone).toMSecsSinceEpoch());
}

void frmTrend::panView(double fraction) {
    const auto [from, to] = trendscale::panned(plot_->viewFromMs(), plot_->viewToMs(), fraction);
    uncheckRanges();
    showView(from, to);
}

void frmTrend::fitValues() {
    plot_->fitValues();
    redraw();
}

void frmTrend::chooseDay() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Go to date"));
    auto* calendar = new QCalendarWidget(&dialog);
    calendar->setObjectName(QStringLiteral("calTrendDay"));
    calendar->setGridVisible(true);
    calendar->setSelectedDate(
        QDateTime::fromMSecsSinceEpoch(plot_->viewFromMs(), sources_.zone).date());
    calendar->setMaximumDate(QDateTime::fromMSecsSinceEpoch(clock_(), sources_.zone).date());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(calendar);
    layout->addWidget(buttons);
    if (dialog.exec() == QDialog::Accepted)
        showDay(calendar->selectedDate());
}

void frmTrend::userView(qint64 fromMs, qint64 toMs) {
    uncheckRanges();
    live_ = reachesPresent(fromMs, toMs);
    spanMs_ = toMs - fromMs;
    settle_->start();
}

// A view that reaches the present within a column or so keeps following it, until
// the user moves it away; a resize or a pause of the machine does not end that.
bool frmTrend::reachesPresent(qint64 fromMs, qint64 toMs) const {
    const qint64 column = std::max<qint64>((toMs - fromMs) / std::max(plot_->plotWidth(), 1), 1000);
    return toMs >= clock_() - 2 * column;
}

void frmTrend::uncheckRanges() {
    if (QAbstractButton* checked = ranges_->checkedButton()) {
        ranges_->setExclusive(false);
        checked->setChecked(false);
        ranges_->setExclusive(true);
    }
}

void frmTrend::request(qint64 fromMs, qint64 toMs) {
    const qint64 now = clock_();
    spanMs_ = std::max<qint64>(toMs - fromMs, 1000);
    const TrendGrid grid =
        trendGridFor(fromMs, std::min(toMs, now), plot_->plotWidth(), live_ ? AheadColumns : 0);
    // A resize or a pan that the frame on its way or on show already covers at this
    // resolution needs no other.
    const TrendGrid& target = readJob_ ? readJob_->grid : frame_.grid();
    const qint64 neededEnd = std::min(toMs, now);
    if (target.widthMs == grid.widthMs && target.firstMs <= fromMs &&
        target.firstMs + target.widthMs * target.columns >= neededEnd && target.columns > 0)
        return;
    if (sources_.ring && trend::ringCovers(*sources_.ring, fromMs)) {
        if (readJob_)
            *readJob_->cancel = true;
        readJob_.reset();
        frame_ = TrendFrame(grid);
        trend::feedFromRing(*sources_.ring, frame_);
        setStatus({});
        redraw();
        emit frameShown();
        return;
    }
    startRead(grid, now);
}

void frmTrend::startRead(const TrendGrid& grid, qint64 toMs) {
    if (readJob_)
        *readJob_->cancel = true;
    auto job = std::make_shared<ReadJob>();
    job->sources = sources_;
    job->grid = grid;
    job->toMs = toMs;
    job->frame = TrendFrame(grid); // here, so its columns are not the worker's
    readJob_ = job;
    setStatus(QStringLiteral("Reading the history files…"));
    if (!reader_)
        reader_ = std::make_unique<Worker>(this);
    reader_->run(
        [job] {
            if (!*job->cancel)
                trend::readInto(job->frame, job->sources, job->toMs, *job->cancel);
        },
        [this, job] { readDone(job); });
}

void frmTrend::readDone(const std::shared_ptr<ReadJob>& job) {
    if (job != readJob_)
        return; // a later view asked for another frame meanwhile
    readJob_.reset();
    frame_ = std::move(job->frame);
    // What came after the read is in the ring.
    if (sources_.ring)
        trend::feedFromRing(*sources_.ring, frame_);
    setStatus(frame_.last() ? QString() : QStringLiteral("No history in this range"));
    redraw();
    emit frameShown();
}

void frmTrend::tick() {
    const qint64 now = clock_();
    bool changed = state_.UnitCode != drawnUnit_ || state_.DevWarnThreshold != drawnWarning_ ||
                   state_.DevAlarmThreshold != drawnAlarm_ || state_.SensorOption != drawnOption_;
    if (sources_.ring && !reading())
        changed = trend::feedFromRing(*sources_.ring, frame_) > 0 || changed;
    if (live_ && !reading() && !settle_->isActive()) {
        if (now >= frame_.endMs()) {
            // Past the grid's room ahead: a grid of its own for the view as it is now.
            showView(now - spanMs_, now);
            return;
        }
        if (now - plot_->viewToMs() >= frame_.grid().widthMs) {
            plot_->setView(now - spanMs_, now);
            changed = true;
        }
    }
    if (changed)
        redraw();
}

void frmTrend::redraw() {
    // Values zoomed in one unit mean nothing in another.
    if (state_.UnitCode != drawnUnit_ || state_.SensorOption != drawnOption_)
        plot_->fitValues();
    drawnUnit_ = state_.UnitCode;
    drawnWarning_ = state_.DevWarnThreshold;
    drawnAlarm_ = state_.DevAlarmThreshold;
    drawnOption_ = state_.SensorOption;
    TrendPlot::Thresholds thresholds;
    // Both 0 until the module's thresholds have been read: -12 °C is no threshold
    // anyone sets. PTC options have none in degrees.
    if (sensors::isPt100(state_.SensorOption) && (drawnWarning_ != 0 || drawnAlarm_ != 0)) {
        qint16 warning = drawnWarning_;
        qint16 alarm = drawnAlarm_;
        DevPairToUnit(drawnUnit_, warning, alarm);
        thresholds.warning = warning;
        thresholds.alarm = alarm;
    }
    plot_->showFrame(frame_, drawnUnit_, thresholds, clock_());
    showReadout();
}

QString frmTrend::readoutAt(qint64 ms) const {
    QString time = momentText(ms, sources_.zone);
    const auto column = frame_.grid().column(ms);
    if (!column)
        return time;
    const QString values = trendReadout(frame_, *column, state_.UnitCode);
    return values.isEmpty() ? time : time + QStringLiteral("   ") + values;
}

void frmTrend::showCursor(std::optional<qint64> ms) {
    cursorMs_ = ms;
    plot_->showCursor(ms);
    showReadout();
}

void frmTrend::showReadout() {
    // Away from the plot the readout tells the newest values.
    if (cursorMs_)
        lblTrendReadout_->setText(readoutAt(*cursorMs_));
    else if (const auto& last = frame_.last())
        lblTrendReadout_->setText(QStringLiteral("Latest: %1   %2")
                                      .arg(momentText(last->msecs, sources_.zone),
                                           sampleReadout(*last, state_.UnitCode)));
    else
        lblTrendReadout_->clear();
}

trendimage::Subject frmTrend::imageSubject() const {
    return {state_.ModuleAlias,  sources_.moduleIndex, state_.ModuleIP,
            plot_->viewFromMs(), plot_->viewToMs(),    sources_.zone};
}

bool frmTrend::saveImage(const QString& path) {
    const bool saved = plot_->savePngTitled(path, trendimage::title(imageSubject()));
    setStatus(saved ? QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(path))
                    : QStringLiteral("Could not save %1").arg(QDir::toNativeSeparators(path)));
    return saved;
}

void frmTrend::exportRange(const QString& path) {
    if (exportJob_)
        *exportJob_->cancel = true;
    auto job = std::make_shared<ExportJob>();
    exportJob_ = job;
    const qint64 from = plot_->viewFromMs();
    const qint64 to = std::min(plot_->viewToMs(), clock_() + 1);
    setStatus(QStringLiteral("Exporting…"));
    if (!exporter_)
        exporter_ = std::make_unique<Worker>(this);
    exporter_->run(
        [job, sources = sources_, from, to, path] {
            if (*job->cancel)
                job->result.cancelled = true;
            else
                job->result = trend::exportRange(sources, from, to, path, *job->cancel);
        },
        [this, job, path] {
            if (job != exportJob_)
                return;
            exportJob_.reset();
            const auto& result = job->result;
            if (result.cancelled)
                return;
            setStatus(result.error.isEmpty()
                          ? QStringLiteral("Exported %1 rows to %2")
                                .arg(result.rows)
                                .arg(QDir::toNativeSeparators(path))
                          : QStringLiteral("Export failed: %1").arg(result.error));
            emit exportFinished(result.rows, result.error);
        });
}

void frmTrend::chooseSaveImage() {
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save image"),
                                     QDir(trendimage::defaultFolder(sources_.folder))
                                         .filePath(trendimage::fileName(imageSubject())),
                                     QStringLiteral("PNG images (*.png)"));
    if (!path.isEmpty())
        saveImage(path);
}

void frmTrend::chooseExport() {
    const auto day = [this](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms, sources_.zone)
            .toString(QStringLiteral("yyyy-MM-dd"));
    };
    const QString name = QStringLiteral("ZAV%1_%2_%3.csv")
                             .arg(sources_.moduleIndex)
                             .arg(day(plot_->viewFromMs()), day(plot_->viewToMs()));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export range"),
                                                      QDir::home().filePath(name),
                                                      QStringLiteral("CSV files (*.csv)"));
    if (!path.isEmpty())
        exportRange(path);
}

void frmTrend::setStatus(const QString& text) {
    lblTrendStatus_->setText(text);
}

void frmTrend::closeEvent(QCloseEvent* event) {
    settings::TrendSettings{size(), ranges_->checkedId() > 0 ? ranges_->checkedId() : rangeHours_}
        .write();
    QWidget::closeEvent(event);
}

void frmTrend::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // New pixel columns: a grid to match once the resize has come to rest.
    if (settle_)
        settle_->start();
}
