#include "app/frmMain.h"

#include "app/Monitoring.h"
#include "app/StatusBar.h"
#include "app/TrayBadge.h"
#include "app/TrayTip.h"
#include "app/TrendProcess.h"
#include "app/frmAbout.h"
#include "app/frmAlarms.h"
#include "config/AlarmsPage.h"
#include "config/IntegrationPage.h"
#include "config/frmIP.h"
#include "config/frmOptions.h"
#include "config/frmPreferences.h"
#include "core/Geometry.h"
#include "core/HistoryFolder.h"
#include "core/LogText.h"
#include "core/MainLoad.h"
#include "core/MsgBox.h"
#include "core/Numbers.h"
#include "history/HistoryRecorder.h"
#include "history/Retention.h"
#include "icon/AppIcon.h"
#include "link/Winsock.h"
#include "measure/Umrechnung.h"
#include "publish/Publishers.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int KeyF9 = 120;
constexpr int ShiftCtrl = 3;
// Long enough to take a whole measuring cycle's lines at once, too short to be seen.
constexpr std::chrono::milliseconds LogBatchDelay{20};

// Key codes as the key-down event counts them: F1 is 112, letters and digits their
// upper-case character; keys the window does not look at are 0.
int keyCodeOf(int qtKey) {
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey;
    return 0;
}

int shiftStateOf(Qt::KeyboardModifiers modifiers) {
    return (modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0) |
           (modifiers.testFlag(Qt::ControlModifier) ? 2 : 0) |
           (modifiers.testFlag(Qt::AltModifier) ? 4 : 0);
}

// Nothing may run after the unload: no tick, no socket event, no destructor. What
// the socket was handed has already gone to the system (each send is handed over at once).
void endAtOnce() {
    std::fflush(nullptr);
    std::_Exit(0);
}

constexpr int BalloonMs = 10000;

constexpr Qt::WindowFlags FixedWindow =
    Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
    Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
} // namespace

frmMain::frmMain(const QString& programFolder, const QStringList& arguments, QWidget* parent)
    : frmMain(std::make_unique<Session>(), nullptr, programFolder, arguments, parent) {}

frmMain::frmMain(Session& session, const QString& programFolder, const QStringList& arguments,
                 QWidget* parent)
    : frmMain(nullptr, &session, programFolder, arguments, parent) {}

frmMain::frmMain(std::unique_ptr<Session> owned, Session* external, const QString& programFolder,
                 const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent, FixedWindow), programFolder_(programFolder), arguments_(arguments),
      ownedSession_(std::move(owned)), session_(external ? *external : *ownedSession_),
      state_(session_.state), form_(session_.form), log_(session_.log),
      files_(filesfolder::choose(programFolder, session_.folderWritable)),
      Winsock_(session_.socket), link_(state_, form_, log_, Winsock_, *this, *this),
      display_(state_, form_, *this, log_),
      export_(state_, form_, *this, log_, QDir(files_.path).filePath(QStringLiteral("Value.ini"))),
      endProcess_(endAtOnce) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Molvar-Temperature-Module"));
    setWindowIcon(zavIcon());
    Winsock_.setObjectName(QStringLiteral("Winsock"));

    buildControls();
    buildMenus();
    buildTrayIcon();

    Timer1_ = new QTimer(this);
    Timer1_->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1_, &QTimer::timeout, this, [this] {
        link_.Tick();
        if (monitoring_)
            monitoring_->tick();
    });

    logBatch_ = new QTimer(this);
    logBatch_->setSingleShot(true);
    logBatch_->setInterval(LogBatchDelay);
    connect(logBatch_, &QTimer::timeout, this, &frmMain::showPendingLogLines);

    qApp->installEventFilter(this);
    // The tray tip shows the values of each cycle.
    monitor_.feed().addSink(*this);
}

frmMain::~frmMain() {
    Timer1_->stop();
    qApp->removeEventFilter(this);
}

void frmMain::Load() {
    MainLoadSteps steps;
    steps.setMainViewSize = [this] { setOuterSize(geometry::twipsSize(6360, 8145)); };
    steps.addTrayIcon = [this] { tray_->show(); };
    steps.startTimer = [this] { Timer1_->start(500); };
    steps.disableMenus = [this] {
        mnuDebugMode_->setEnabled(false);
        mnuLogView_->setEnabled(false);
    };
    steps.showModuleCaptions = [this] {
        lblIP_->setText(state_.ModuleIP);
        lblalias_->setText(state_.ModuleAlias);
    };
    // A log begun in the data folder says first why it is there.
    const QString logFile = QDir(files_.path).filePath(QStringLiteral("Log.txt"));
    if (!files_.why.isEmpty() && !QFile::exists(logFile)) {
        state_.LogFilePath = logFile;
        log_.WriteLog(files_.why);
    }
    MainLoad(state_, form_, log_, files_.path, arguments_, steps);
    centreOnScreen();
    // History and alarms watch the module from the first cycle on.
    monitoring_ = std::make_unique<Monitoring>(
        state_, log_, monitor_,
        [this](const QString& text, BalloonIcon icon) { alarmBalloon(text, icon); });
    monitoring_->setChanged([this] { showMonitoring(); });
    history_ = &monitoring_->history();
}

void frmMain::Unload() {
    if (unloading_)
        return;
    unloading_ = true;
    Timer1_->stop();

    state_.TxCommand = QStringLiteral("END");
    link_.TX_Data();
    log_.WriteLog(QStringLiteral("ZAV Software closed"));
    for (auto window = loadedWindows_.crbegin(); window != loadedWindows_.crend(); ++window) {
        if (*window)
            (*window)->close();
    }
    if (trend_)
        trend_->close();
    tray_->hide();
    endProcess_();
}

void frmMain::setProcessEnd(std::function<void()> end) {
    endProcess_ = std::move(end);
}

void frmMain::SetView(int view) {
    if (view == MainView)
        setOuterSize(geometry::twipsSize(6360, 8145));
    else if (view == DebugView)
        setOuterSize(geometry::twipsSize(13380, 8145));
}

void frmMain::trayActivated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick: // its first press already showed the window
        show();
        break;
    case QSystemTrayIcon::Context:
        // The menu is popped here rather than set on the icon, so a right click hides
        // the window on every tray, whether or not it shows the menu itself.
        hide();
        trayMenu_->popup(QCursor::pos());
        break;
    default:
        break;
    }
}

void frmMain::Form_KeyDown(int keyCode, int shift) {
    if (keyCode != KeyF9 || shift != ShiftCtrl)
        return;
    // The view stays as it is: only "&Main View" narrows the window again.
    form_.DebugMenuEnabled = form_.DebugMenuEnabled == 0 ? 1 : 0;
    mnuDebugMode_->setEnabled(form_.DebugMenuEnabled == 1);
}

bool frmMain::previewKey(QWidget* receiver, const QKeyEvent& key) {
    // A key the focused control ignores travels on to its parents; look at it once,
    // where it was delivered first.
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != this)
        target = this;
    if (receiver != target)
        return false;

    Form_KeyDown(keyCodeOf(key.key()), shiftStateOf(key.modifiers()));
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return false;
    // Enter presses a focused button, otherwise the default button "senden", even
    // when the console is cut off in the main view.
    if (auto* button = qobject_cast<QPushButton*>(receiver))
        button->click();
    else
        cmdsenden_->click();
    return true;
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* receiver = qobject_cast<QWidget*>(watched);
        if (receiver && receiver->window() == this &&
            previewKey(receiver, *static_cast<QKeyEvent*>(event)))
            return true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const auto* release = static_cast<QMouseEvent*>(event);
        for (QLabel* minMax : lblMinMax_) {
            if (watched == minMax && release->button() == Qt::LeftButton &&
                minMax->rect().contains(release->position().toPoint()))
                display_.ResetMinMax();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::closeEvent(QCloseEvent* event) {
    // No request to close is refused: the close box is "&Quit".
    Unload();
    event->accept();
}

void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The frame is known only once the window system has put one around the window.
    QTimer::singleShot(0, this, &frmMain::fitOuterSize);
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The main view cuts the service area off. A list nobody can see skips Qt's
    // layout of all its lines after each new one (the layout would otherwise run
    // while the next reply arrives); it lays out once when it comes into view.
    const QWidget* area = Loggerlist_->parentWidget();
    Loggerlist_->setVisible(area->rect().intersects(Loggerlist_->geometry()));
}

void frmMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    fitOuterSize();
}

void frmMain::setOuterSize(const QSize& outer) {
    outerSize_ = outer;
    fitOuterSize();
}

void frmMain::fitOuterSize() {
    if (outerSize_.isEmpty())
        return;
    // Zero where the platform reports no frame (offscreen, a bare X server): the
    // given size is then the window's own size.
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize client = outerSize_ - frame;
    if (minimumSize() != client || maximumSize() != client)
        setFixedSize(client);
}

void frmMain::centreOnScreen() {
    const QScreen* s = screen();
    if (!s)
        return;
    QRect frame(QPoint(), outerSize_);
    frame.moveCenter(s->availableGeometry().center());
    move(frame.topLeft());
}

void frmMain::trackWindow(QWidget* window) {
    loadedWindows_.removeIf([](const QPointer<QWidget>& w) { return w.isNull(); });
    loadedWindows_.append(window);
}

// "&Option" and "&IP change": end the exchange, blank the grid, open the dialog.
void frmMain::openDialogFromMenu(const QString& trapName, const QString& listLine,
                                 void (frmMain::*show)()) {
    log_.trap(trapName, [&] {
        state_.TxCommand = QStringLiteral("END");
        link_.TX_Data();
        if (link_.socketState() == Winsock::Connecting)
            link_.closeSocket();
        state_.ReconnectCounter = 0;
        ClearDisplay();
        addLogLine(listLine);
        monitor_.feed().linkPaused();
        (this->*show)();
    });
}

void frmMain::mnuFileProperties_Click() {
    openDialogFromMenu(QStringLiteral("Properties open Sub"),
                       QStringLiteral("Optionsmenü geöffnet"), &frmMain::showOptions);
}

void frmMain::mnuIPchange_Click() {
    openDialogFromMenu(QStringLiteral("IPchange open Sub"),
                       QStringLiteral("IP Change menü geöffnet"), &frmMain::showIPChange);
}

// A dialog that is open is brought forward, not loaded again.
template <typename Dialog> void frmMain::showModeless(QPointer<Dialog>& dialog) {
    if (!dialog) {
        dialog = new Dialog(state_, log_, this);
        trackWindow(dialog);
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void frmMain::showOptions() {
    showModeless(options_);
}

void frmMain::showIPChange() {
    showModeless(ipChange_);
}

QString frmMain::historyFolder() const {
    return history_ ? history_->store().folder() : settings::defaultHistoryFolder();
}

// Beside the module's own settings, not part of them: the link goes on meanwhile.
void frmMain::mnuPreferences_Click() {
    if (!preferences_) {
        // The files the recorder's retention would take, counted on the same rule.
        const auto expiring = [folder = historyFolder(), index = state_.ModuleIndex](int days) {
            return history::countExpiredDayFiles(folder, index, QDate::currentDate(), days);
        };
        preferences_ = new frmPreferences(historyFolder(), expiring, this);
        if (monitoring_)
            addMonitoringPages(*preferences_);
        trackWindow(preferences_);
    }
    preferences_->show();
    preferences_->raise();
    preferences_->activateWindow();
}

void frmMain::addMonitoringPages(frmPreferences& dialog) {
    auto* alarmsPage = new AlarmsPage(state_.UnitCode, &dialog);
    alarmsPage->setObjectName(QStringLiteral("pageAlarms"));
    alarmsPage->load();
    dialog.addPage(alarmsPage, QStringLiteral("Alarms"));

    publish::Publishers& publishers = monitoring_->publishers();
    auto* integration = new IntegrationPage(monitoring_->secrets(), state_.ModuleIndex, &dialog);
    integration->setObjectName(QStringLiteral("pageIntegration"));
    integration->load();
    for (const auto adapter :
         {publish::Publishers::Adapter::Mqtt, publish::Publishers::Adapter::Metrics,
          publish::Publishers::Adapter::Modbus})
        integration->setStatus(adapter, publishers.statusText(adapter));
    connect(&publishers, &publish::Publishers::statusChanged, integration,
            &IntegrationPage::setStatus);
    connect(
        integration, &IntegrationPage::mqttPasswordChanged, &publishers,
        [this](const std::optional<QString>& password) { monitoring_->setMqttPassword(password); });
    dialog.addPage(integration, QStringLiteral("Integration"));

    connect(&dialog, &frmPreferences::saved, this, [this] {
        monitoring_->reloadSettings();
        showMonitoring();
    });
}

// The window runs as a program of its own; without it the program runs on and says
// why there is no trend.
TrendProcess* frmMain::trendProcess() {
    if (!trend_) {
        trend_ = new TrendProcess(
            state_, TrendProcess::programBeside(QCoreApplication::applicationDirPath()), this);
        // A window that vanished without its close box leaves a trace of why.
        connect(trend_, &TrendProcess::finished, this, [this](int exitCode) {
            if (exitCode != 0)
                log_.WriteLog(QStringLiteral("Trend window ended unexpectedly: ") +
                              (exitCode < 0 ? QStringLiteral("crashed")
                                            : QStringLiteral("status %1").arg(exitCode)));
        });
    }
    return trend_;
}

void frmMain::mnuTrend_Click() {
    TrendProcess& trend = *trendProcess();
    const QString error = history_ ? trend.open(historyFolder(), history_->store().moduleIndex(),
                                                history_->ring(), history_->store().zone())
                                   : trend.open(historyFolder(), state_.ModuleIndex, nullptr,
                                                QTimeZone::systemTimeZone());
    if (!error.isEmpty()) {
        MsgBox(QStringLiteral("The trend window cannot be opened: ") + error, QStringLiteral("ZAV"),
               MsgIcon::Critical);
    }
}

void frmMain::take(const Snapshot& snapshot) {
    latest_ = snapshot;
    // Monitoring joins the feed after this window and shows the same snapshot once its
    // alarms have seen it; showing it here too would build the tip twice a cycle.
    if (!monitoring_)
        showMonitoring();
}

void frmMain::showMonitoring() {
    QString tip = trayTipText(latest_, state_.UnitCode);
    if (monitoring_) {
        if (const int active = monitoring_->alarms().activeCount())
            tip += QStringLiteral("\nAlarms active: %1").arg(active);
        if (const int cleared = monitoring_->alarms().clearedUnacknowledgedCount())
            tip += QStringLiteral("\nCleared, not acknowledged: %1").arg(cleared);
        const Badge badge = monitoring_->alarms().badge();
        if (badge != shownBadge_) {
            shownBadge_ = badge;
            tray_->setIcon(badge_->icon(badge));
        }
        if (alarms_)
            alarms_->refresh();
    }
    // Only a changed text is handed on: setting the tip every cycle leaks on some
    // platforms.
    if (tip != tray_->toolTip())
        tray_->setToolTip(tip);
}

void frmMain::mnuAlarms_Click() {
    if (!monitoring_)
        return;
    if (!alarms_) {
        alarms_ = new frmAlarms(monitoring_->alarms(), this);
        alarms_->setWindowFlag(Qt::Window);
        connect(alarms_, &frmAlarms::acknowledged, this, &frmMain::showMonitoring);
        trackWindow(alarms_);
    }
    alarms_->refresh();
    alarms_->show();
    alarms_->raise();
    alarms_->activateWindow();
}

void frmMain::mnuHelpAbout_Click() {
    frmAbout about(files_.path, this);
    trackWindow(&about);
    about.exec();
}

void frmMain::cmdsenden_Click() {
    state_.TxCommand = txtKommandozeile_->text();
    if (state_.TxCommand == QStringLiteral("close")) {
        link_.closeSocket();
        txtKommandozeile_->clear();
    } else if (state_.TxCommand == QStringLiteral("quit")) {
        link_.closeSocket();
        txtKommandozeile_->clear();
        Unload();
    } else {
        link_.TX_Data();
        txtKommandozeile_->clear();
    }
}

// The conversion test: Text1 in device units, shown as read and as converted.
void frmMain::Command1_Click() {
    addLogLine(QStringLiteral("Einheit: ") + QString::number(state_.UnitCode));
    // A text that is no 16-bit number is reported in the list instead of ending the
    // program: this handler has no trap of its own.
    const auto error = attempt([this] {
        Label4_->setText(QString::number(num::textToInt16(Text1_->text())));
        qint16 value = num::textToInt16(Text1_->text());
        DevToUnit(state_.UnitCode, value);
        addLogLine(QString::number(value) + state_.UnitSuffix);
    });
    if (error)
        addLogLine(error->bracketLine());
}

QWidget* frmMain::control(Ctl c, int index) const {
    const auto at = [index](const std::array<QLabel*, 3>& labels) {
        return labels.at(std::size_t(index));
    };
    switch (c) {
    case Ctl::lblalias:
        return lblalias_;
    case Ctl::lblIP:
        return lblIP_;
    case Ctl::lblVerbindungsstatus:
        return lblVerbindungsstatus_;
    case Ctl::lblModus:
        return lblModus_;
    case Ctl::lblSensorOptions:
        return at(lblSensorOptions_);
    case Ctl::lblChannelwert:
        return at(lblChannelwert_);
    case Ctl::lblMinMax:
        return at(lblMinMax_);
    case Ctl::lblSensorstatus:
        return at(lblSensorstatus_);
    case Ctl::lblRelaisstatus1:
        return lblRelaisstatus1_;
    case Ctl::lblRelaisstatus2:
        return lblRelaisstatus2_;
    case Ctl::lblgrenzWarnung:
        return lblgrenzWarnung_;
    case Ctl::lblgrenzalarm:
        return lblgrenzalarm_;
    case Ctl::StatusPanel1:
        return StatusBar1_->panel(1);
    case Ctl::StatusPanel2:
        return StatusBar1_->panel(2);
    case Ctl::btn_Status:
        return btn_Status_;
    case Ctl::Label1:
        return Label1_;
    case Ctl::Label3:
        return Label3_;
    case Ctl::Label4:
        return Label4_;
    case Ctl::Label5:
        return rawValues_[0];
    case Ctl::Label6:
        return rawValues_[1];
    case Ctl::Label7:
        return rawValues_[2];
    case Ctl::chINI:
        return chINI_;
    case Ctl::txtInterval:
        return txtInterval_;
    }
    return nullptr;
}

void frmMain::setCaption(Ctl c, const QString& text, int index) {
    QWidget* widget = control(c, index);
    if (auto* l = qobject_cast<QLabel*>(widget))
        l->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
}

QString frmMain::caption(Ctl c, int index) const {
    const QWidget* widget = control(c, index);
    if (const auto* l = qobject_cast<const QLabel*>(widget))
        return l->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    return {};
}

void frmMain::setStatusColour(quint8 red, quint8 green, quint8 blue) {
    QPalette palette = btn_Status_->palette();
    palette.setColor(QPalette::Window, QColor(red, green, blue));
    palette.setColor(QPalette::WindowText, Qt::black);
    btn_Status_->setPalette(palette);
}

void frmMain::addLogLine(const QString& line) {
    // The list takes its lines in batches, a moment after the first. A cycle's replies
    // and requests follow each other within a millisecond; listing every line as it
    // comes kept the program busy just when the module answered, and on one CPU the
    // answer waited for it.
    // A reply's control characters are shown, not obeyed: a line break would split the
    // line in the list.
    pendingLogLines_.append(logtext::escaped(line));
    if (!logBatch_->isActive())
        logBatch_->start();
}

void frmMain::showPendingLogLines() {
    logBatch_->stop();
    if (pendingLogLines_.isEmpty())
        return;
    // The list follows the newest line from its scroll bar's range change (see
    // buildControls), so adding lines costs no layout here.
    Loggerlist_->addItems(pendingLogLines_);
    pendingLogLines_.clear();
}

int frmMain::logLineCount() const {
    return int(Loggerlist_->count() + pendingLogLines_.size());
}

void frmMain::clearLog() {
    logBatch_->stop();
    pendingLogLines_.clear();
    Loggerlist_->clear();
}

bool frmMain::isChecked(Ctl c) const {
    const auto* box = qobject_cast<const QAbstractButton*>(control(c, 0));
    return box && box->isChecked();
}

void frmMain::setChecked(Ctl c, bool checked) {
    if (auto* box = qobject_cast<QAbstractButton*>(control(c, 0)))
        box->setChecked(checked);
}

void frmMain::Display() {
    display_.Display();
}

void frmMain::linkStateChanged(int state, const QString& text) {
    presenter_.linkStateChanged(state, text);
}

// The grid first, then the feed: the tray tip, history, alarms and publishers.
void frmMain::cycleCompleted(const Snapshot& snapshot) {
    Display();
    monitor_.feed().cycleCompleted(snapshot);
}

void frmMain::linkLost(LossCause) {
    monitor_.feed().linkLost();
}

void frmMain::notice(const QString& text, NoticeKind kind) {
    const bool alarm = kind == NoticeKind::Alarm;
    // A flapping relay has its one report; a balloon per switch would bury it.
    if (monitoring_ && monitoring_->alarms().relayFlapping(alarm))
        return;
    alarmBalloon(text, alarm ? BalloonIcon::Critical : BalloonIcon::Warning);
}

void frmMain::ticked(quint8 reconnectCounter, quint8 operationMode) {
    presenter_.ticked(reconnectCounter, operationMode);
}

void frmMain::converterRead(qint16 celsius) {
    presenter_.converterRead(celsius);
}

void frmMain::channelRead(std::size_t channel, qint16 value) {
    presenter_.channelRead(channel, value);
}

void frmMain::relaysRead(quint8 relay1, quint8 relay2) {
    presenter_.relaysRead(relay1, relay2);
}

void frmMain::moduleAddressed(const QString& ip, const QString& alias) {
    presenter_.moduleAddressed(ip, alias);
}

void frmMain::addressChangePending() {
    presenter_.addressChangePending();
}

void frmMain::ClearDisplay() {
    display_.ClearDisplay();
}

// Ten seconds: a notice shown for the one second once passed is gone before it is read
// where the toolkit draws it itself.
void frmMain::Ballon(const QString& messageText) {
    tray_->showMessage(QStringLiteral("ZAV"), messageText, QSystemTrayIcon::Information, BalloonMs);
}

void frmMain::alarmBalloon(const QString& text, BalloonIcon icon) {
    const auto shown = [icon] {
        switch (icon) {
        case BalloonIcon::Critical:
            return QSystemTrayIcon::Critical;
        case BalloonIcon::Warning:
            return QSystemTrayIcon::Warning;
        case BalloonIcon::Information:
            break;
        }
        return QSystemTrayIcon::Information;
    };
    tray_->showMessage(QStringLiteral("ZAV"), text, shown(), BalloonMs);
}

void frmMain::showOptionsDialog() {
    showOptions();
}

void frmMain::hideMainWindow() {
    hide();
}

void frmMain::exportTick() {
    export_.tick();
}
