#pragma once

#include "alarms/AlarmTypes.h"
#include "app/LinkPresenter.h"
#include "app/Session.h"
#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "core/Snapshot.h"
#include "core/Surface.h"
#include "link/Link.h"
#include "link/LinkHost.h"
#include "measure/Display.h"
#include "measure/INI.h"
#include "monitor/ModuleMonitor.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;
class HistoryRecorder;
class Monitoring;
class TrayBadge;
class TrendProcess;
class frmAlarms;
class StatusBar;
class frmIP;
class frmOptions;
class frmPreferences;

// "Molvar-Temperature-Module": the measurement grid on the left, the service area
// (log, console, test buttons) on the right, shown only in the debug view. The window
// owns the program's state and the device link; it takes the link's events (LinkHost),
// and its LinkPresenter turns them into captions.
class frmMain : public QMainWindow, public Surface, public LinkHost, public SnapshotSink {
    Q_OBJECT
public:
    enum View { MainView = 0, LogView = 1, DebugView = 2 };

    frmMain(Session& session, const QString& programFolder, const QStringList& arguments,
            QWidget* parent = nullptr);
    // A window with a session of its own, for tests that need no other owner.
    frmMain(const QString& programFolder, const QStringList& arguments, QWidget* parent = nullptr);
    ~frmMain() override;

    // The load: size, tray icon, timer, stored settings, start lines, link flags.
    void Load();
    // The unload: "END", the stop line, the other windows, the tray icon, the end.
    void Unload();
    // How the unload ends the process: at once by default; tests keep theirs alive.
    void setProcessEnd(std::function<void()> end);

    // Window size of a view code; codes other than 0 and 2 change nothing.
    void SetView(int view);
    // The tray icon's click: a left click shows the window, a right click hides it and
    // offers the tray menu.
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    // The key-down event with the key code and shift state (1 Shift, 2 Ctrl, 4 Alt).
    void Form_KeyDown(int keyCode, int shift);

    ModuleState& state() { return state_; }
    MainFormVars& formVars() { return form_; }
    Link& link() { return link_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    // "Alarms", "Trend", "Acknowledge all", "Quit": at a right click, beside the hide.
    QMenu* trayMenu() const { return trayMenu_; }
    // The history the trend window shows and the preferences name; without one it
    // reads the day files of the usual folder.
    void setHistory(const HistoryRecorder* recorder) { history_ = recorder; }
    const HistoryRecorder* history() const { return history_; }
    // The trend window's process; none before the first "&Trend". Tests name the
    // program before that.
    TrendProcess* trendProcess();

    // SnapshotSink: the tray tip follows the values.
    void take(const Snapshot& snapshot) override;

    // Surface
    void setCaption(Ctl control, const QString& text, int index = 0) override;
    QString caption(Ctl control, int index = 0) const override;
    void setStatusColour(quint8 red, quint8 green, quint8 blue) override;
    void addLogLine(const QString& line) override;
    int logLineCount() const override;
    void clearLog() override;
    // Lists the lines not yet listed now, rather than with the next batch.
    void showPendingLogLines();
    bool isChecked(Ctl control) const override;
    void setChecked(Ctl control, bool checked) override;

    // The measurement grid, after each cycle and when the link is gone.
    void Display();
    // A tray notice.
    virtual void Ballon(const QString& messageText);
    // An alarm's notice, with the icon of its severity.
    virtual void alarmBalloon(const QString& text, BalloonIcon icon);

    // LinkHost
    void linkStateChanged(int state, const QString& text) override;
    void cycleCompleted(const Snapshot& snapshot) override;
    void linkLost(LossCause cause) override;
    void notice(const QString& text, NoticeKind kind) override;
    void ticked(quint8 reconnectCounter, quint8 operationMode) override;
    void converterRead(qint16 celsius) override;
    void channelRead(std::size_t channel, qint16 value) override;
    void relaysRead(quint8 relay1, quint8 relay2) override;
    void moduleAddressed(const QString& ip, const QString& alias) override;
    void addressChangePending() override;
    void ClearDisplay() override;
    void showOptionsDialog() override;
    void hideMainWindow() override;
    void exportTick() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    frmMain(std::unique_ptr<Session> owned, Session* external, const QString& programFolder,
            const QStringList& arguments, QWidget* parent);

    void buildControls();
    void buildMenus();
    void buildTrayIcon();
    void buildTrayMenu();
    QWidget* control(Ctl control, int index) const;

    // Sizes are outer sizes (frame included) where the platform reports a frame.
    void setOuterSize(const QSize& outer);
    void fitOuterSize();
    void centreOnScreen();
    // Key preview: the window sees every key before its focused control.
    bool previewKey(QWidget* receiver, const QKeyEvent& key);

    void openDialogFromMenu(const QString& trapName, const QString& listLine,
                            void (frmMain::*show)());
    void mnuFileProperties_Click();
    void mnuIPchange_Click();
    void mnuHelpAbout_Click();
    void cmdsenden_Click();
    void Command1_Click();
    template <typename Dialog> void showModeless(QPointer<Dialog>& dialog);
    void showOptions();
    void showIPChange();
    void mnuPreferences_Click();
    void mnuTrend_Click();
    void mnuAlarms_Click();
    // The pages of what watches the module: alarms and the publishers.
    void addMonitoringPages(frmPreferences& dialog);
    // After each snapshot and alarm transition: tray badge and tip, the alarm window.
    void showMonitoring();
    QString historyFolder() const;
    // Windows other than this one, in the order they were loaded.
    void trackWindow(QWidget* window);

    const QString programFolder_;
    const QStringList arguments_;

    std::unique_ptr<Session> ownedSession_;
    Session& session_;
    ModuleState& state_;
    MainFormVars& form_;
    const EventLog& log_;
    // Where Log.txt and Value.ini go: beside the program, or the user's data folder.
    const FilesFolder files_;
    Winsock& Winsock_;
    LinkPresenter presenter_{*this};
    Link link_;
    // The link's snapshots from the first on; history, alarms and publishers join at
    // the load (Monitoring), when the settings are read.
    ModuleMonitor monitor_{state_, link_.counts()};
    MeasurementDisplay display_;
    ValueExport export_;

    // Main area.
    QLabel* lblalias_ = nullptr;
    QLabel* lblIP_ = nullptr;
    QLabel* lblVerbindungsstatus_ = nullptr;
    QLabel* lblModus_ = nullptr;
    std::array<QLabel*, 3> lblSensorOptions_{};
    std::array<QLabel*, 3> lblChannelwert_{};
    std::array<QLabel*, 3> lblMinMax_{};
    std::array<QLabel*, 3> lblSensorstatus_{};
    QLabel* lblRelaisstatus1_ = nullptr;
    QLabel* lblRelaisstatus2_ = nullptr;
    QLabel* lblgrenzWarnung_ = nullptr;
    QLabel* lblgrenzalarm_ = nullptr;
    StatusBar* StatusBar1_ = nullptr;

    // Service area.
    QLabel* btn_Status_ = nullptr;
    QListWidget* Loggerlist_ = nullptr;
    QLineEdit* txtKommandozeile_ = nullptr;
    QPushButton* cmdsenden_ = nullptr;
    std::array<QLabel*, 3> rawValues_{}; // Label5, Label6, Label7
    QLabel* Label1_ = nullptr;
    QLabel* Label3_ = nullptr;
    QLabel* Label4_ = nullptr;
    QCheckBox* chINI_ = nullptr;
    QLineEdit* txtInterval_ = nullptr;
    QLineEdit* Text1_ = nullptr;

    QAction* mnuLogView_ = nullptr;
    QAction* mnuDebugMode_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QTimer* Timer1_ = nullptr;
    QTimer* logBatch_ = nullptr;

    QSize outerSize_;
    QList<QPointer<QWidget>> loadedWindows_;
    QPointer<frmOptions> options_;
    QPointer<frmIP> ipChange_;
    QPointer<frmPreferences> preferences_;
    TrendProcess* trend_ = nullptr; // made at the first "&Trend"
    QPointer<frmAlarms> alarms_;
    std::unique_ptr<Monitoring> monitoring_;
    std::optional<Snapshot> latest_;
    std::unique_ptr<TrayBadge> badge_;
    Badge shownBadge_ = Badge::None;
    const HistoryRecorder* history_ = nullptr;
    std::function<void()> endProcess_;
    bool unloading_ = false;
    // Whether the log list stands at its newest line, so the next line keeps it there.
    bool followNewestLine_ = true;
    // Lines written and not yet listed, in their order.
    QStringList pendingLogLines_;
};
