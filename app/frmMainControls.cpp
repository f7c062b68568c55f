// The controls of the main window, placed where the design has them: the main area
// on the left (visible in both views), the service area on the right.
#include "app/Controls.h"
#include "app/Monitoring.h"
#include "app/StatusBar.h"
#include "app/TrayBadge.h"
#include "app/TrayTip.h"
#include "app/frmMain.h"
#include "core/Geometry.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>

using controls::applyFont;
using controls::label;
using controls::place;
using geometry::twipsRect;

namespace {
// Builds an object name with a channel index counted from 0: "lblMinMax" and 2 give "lblMinMax_2".
// The column headings use their own pattern counted from 1, so "lblChannel3" stands over
// "lblMinMax_2".
QString indexed(const char* name, int index) {
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(index);
}

// The rule belongs to its parent widget, so a caller may drop the returned pointer.
QFrame* line(QWidget* parent, const QString& name, const QRect& at) {
    auto* frame = place(new QFrame(parent), name, at);
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

// Grid of the main area, in twips.
constexpr int HeadLeft = 150;
// The heading column ends at 150 + 1620 = 1770, which is 30 twips before the first channel column.
constexpr int HeadWidth = 1620;
// The columns start 1470 twips apart and are 1455 wide, which leaves a gap of 15. The last one
// ends at 4740 + 1455 = 6195, short of the service area at 6540; a wider column has to respect
// both limits.
constexpr std::array ColumnLeft{1800, 3270, 4740};
constexpr int ColumnWidth = 1455;
constexpr int RowHeight = 330;
} // namespace

// Places the controls by fixed rectangles and without a layout, so a longer text is not given more
// room and a moved control does not push its neighbours. The controls are children of the central
// widget and go with it. Headings that keep their text are not stored; the labels and fields kept
// in members are what the rest of the window works with.
void frmMain::buildControls() {
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("clientArea"));
    setCentralWidget(area);

    // Module header.
    const std::array headerTop{180, 570, 960, 1350};
    // Makes one row, heading and bold value, and returns the value label so that the caller can
    // keep it. The row is an index into headerTop: row 2 puts both labels at 960.
    const auto header = [&](const char* headName, const QString& headText, const char* valueName,
                            const QString& valueText, int row) {
        label(area, QLatin1String(headName), headText,
              twipsRect(HeadLeft, headerTop[row], HeadWidth, RowHeight));
        // The value runs across the channel columns, from 1800 to 6000, because an alias or a
        // status text needs more than one column's 1455.
        auto* value = label(area, QLatin1String(valueName), valueText,
                            twipsRect(ColumnLeft[0], headerTop[row], 4200, RowHeight));
        applyFont(value, font().pointSize(), true);
        return value;
    };
    lblalias_ = header("lblBeschriftung8", QStringLiteral("Module alias:"), "lblalias",
                       QStringLiteral("Transformator 1"), 0);
    lblIP_ = header("lblBeschriftung9", QStringLiteral("Module IP:"), "lblIP", {}, 1);
    lblVerbindungsstatus_ =
        header("lblBeschriftung11", QStringLiteral("Link status:"), "lblVerbindungsstatus", {}, 2);
    lblModus_ = header("lblBeschriftung7", QStringLiteral("Operation mode:"), "lblModus", {}, 3);
    line(area, QStringLiteral("Line1"), twipsRect(120, 1830, 6060, 45));

    // Channel grid: one column per channel.
    const auto rowHead = [&](const char* name, const QString& text, int top, int height,
                             Qt::Alignment vertical = Qt::AlignVCenter) {
        // The top and height given here are repeated by hand for the value labels in the loop
        // below. Moving a row means changing both places, or heading and values no longer stand
        // level.
        auto* head =
            label(area, QLatin1String(name), text, twipsRect(HeadLeft, top, HeadWidth, height));
        head->setAlignment(Qt::AlignLeft | vertical);
    };
    rowHead("lblbeschriftung1", QStringLiteral("Channel Number:"), 2010, RowHeight);
    rowHead("lblbeschriftung2", QStringLiteral("Sensor-Typ:"), 2430, RowHeight);
    rowHead("lblbeschriftung3", QStringLiteral("Sensor value:"), 2820, 600);
    rowHead("Label8", QStringLiteral("Min / Max:"), 3510, RowHeight);
    // Aligned to the top like the status texts beside it, so the heading stays level with their
    // first line when a status wraps.
    rowHead("lblbeschriftung10", QStringLiteral("Sensor status:"), 3900, 540, Qt::AlignTop);
    // One pass makes one column, and i is both the array index and the number in the indexed
    // object names. For i = 1 the heading reads "Channel 2:" at 3270, and its value label is
    // "lblChannelwert_1" in lblChannelwert_[1].
    for (int i = 0; i < 3; ++i) {
        const int left = ColumnLeft[std::size_t(i)];
        auto* head = label(area, QStringLiteral("lblChannel%1").arg(i + 1),
                           QStringLiteral("Channel %1:").arg(i + 1),
                           twipsRect(left, 2010, ColumnWidth, RowHeight));
        applyFont(head, font().pointSize(), true);
        lblSensorOptions_[std::size_t(i)] =
            label(area, indexed("lblSensorOptions", i), QStringLiteral("---"),
                  twipsRect(left, 2430, ColumnWidth, RowHeight));
        auto* value = label(area, indexed("lblChannelwert", i), QStringLiteral("---"),
                            twipsRect(left, 2820, ColumnWidth, 600));
        // A 16 point face is 320 twips tall (20 twips to the point), nearly the whole 330 of a
        // normal row. That is why this row is 600 high.
        applyFont(value, 16, true);
        lblChannelwert_[std::size_t(i)] = value;
        auto* minMax = label(area, indexed("lblMinMax", i), QStringLiteral("--- / ---"),
                             twipsRect(left, 3510, ColumnWidth, RowHeight));
        // A smaller face keeps "482 °F / 1000 °F" inside its column.
        applyFont(minMax, font().pointSize() - 1, false);
        // A QLabel has no clicked signal, so nothing is connected here. The tool tip and the
        // cursor only announce the click.
        minMax->setToolTip(QStringLiteral("Click: reset minimum and maximum"));
        minMax->setCursor(Qt::PointingHandCursor);
        lblMinMax_[std::size_t(i)] = minMax;
        auto* status = label(area, indexed("lblSensorstatus", i), QStringLiteral("---"),
                             twipsRect(left, 3900, ColumnWidth, 540));
        // A status wider than its column continues on a second line; the height of 540 instead of
        // 330 leaves room for it.
        status->setWordWrap(true);
        status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        lblSensorstatus_[std::size_t(i)] = status;
    }
    line(area, QStringLiteral("Line2"), twipsRect(120, 4590, 6060, 45));

    // Relays and their thresholds.
    const auto boldHead = [&](const char* name, const QString& text, const QRect& at) {
        // Returns nothing, unlike the header helper above: these headings keep their text, so no
        // caller needs the label.
        applyFont(label(area, QLatin1String(name), text, at), font().pointSize(), true);
    };
    boldHead("lblBeschriftung4", QStringLiteral("Relay:"),
             twipsRect(HeadLeft, 4770, HeadWidth, RowHeight));
    boldHead("lblBeschriftung5", QStringLiteral("ON/OFF"),
             twipsRect(ColumnLeft[0], 4770, ColumnWidth, RowHeight));
    // Starts in the second column and runs over the third, from 3270 to 6090, as the text is too
    // long for one column.
    boldHead("lblBeschriftung6", QStringLiteral("switching  on  threshold  "),
             twipsRect(ColumnLeft[1], 4770, 2820, RowHeight));
    label(area, QStringLiteral("lblRelais1"), QStringLiteral("Warning:"),
          twipsRect(HeadLeft, 5160, HeadWidth, RowHeight));
    // Below the second rule the columns no longer stand for channels: the first holds the relay's
    // state, the second its threshold. Each relay has a row of its own.
    lblRelaisstatus1_ = label(area, QStringLiteral("lblRelaisstatus1"), QStringLiteral("---"),
                              twipsRect(ColumnLeft[0], 5160, ColumnWidth, RowHeight));
    lblgrenzWarnung_ = label(area, QStringLiteral("lblgrenzWarnung"), QStringLiteral("---"),
                             twipsRect(ColumnLeft[1], 5160, ColumnWidth, RowHeight));
    label(area, QStringLiteral("lblRelais2"), QStringLiteral("Alarm:"),
          twipsRect(HeadLeft, 5550, HeadWidth, RowHeight));
    lblRelaisstatus2_ = label(area, QStringLiteral("lblRelaisstatus2"), QStringLiteral("---"),
                              twipsRect(ColumnLeft[0], 5550, ColumnWidth, RowHeight));
    lblgrenzalarm_ = label(area, QStringLiteral("lblgrenzalarm"), QStringLiteral("---"),
                           twipsRect(ColumnLeft[1], 5550, ColumnWidth, RowHeight));

    // The tray's picture: never shown, it holds the icon the tray shows.
    auto* picture = label(area, QStringLiteral("Picture1"), {}, twipsRect(5760, 5160, 480, 480));
    // Taken from the window's icon as it is now, so an icon has to be set before the controls are
    // built; otherwise the label gets an empty pixmap.
    picture->setPixmap(windowIcon().pixmap(32, 32));
    picture->setVisible(false);

    // Service area.
    btn_Status_ = label(area, QStringLiteral("btn_Status"), {}, twipsRect(6540, 180, 6630, 360));
    btn_Status_->setAlignment(Qt::AlignCenter);
    btn_Status_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A label normally lets its parent's background show through. Filling its own background is
    // what makes a palette colour visible on it.
    btn_Status_->setAutoFillBackground(true);
    setStatusColour(224, 224, 224);

    Loggerlist_ = place(new QListWidget(area), QStringLiteral("Loggerlist"),
                        twipsRect(6540, 630, 6630, 3210));
    // Lets the list measure one line and use that height for the others, which keeps the layout
    // cheap as the log grows. It holds only while the lines are equally high, so an entry with a
    // line break or a larger font would break it.
    Loggerlist_->setUniformItemSizes(true);
    // Following the newest line by scrollToBottom() on every line made Qt lay out the
    // whole list each time, between a reply and the next request. Instead the list
    // remembers whether it stands at the end and scrolls there once Qt's own deferred
    // layout has grown the range.
    const QScrollBar* bar = Loggerlist_->verticalScrollBar();
    // Decides by position alone, whoever moved the bar. With a maximum of 200, scrolling up to 150
    // turns following off, and new lines then leave the view where it is; back at 200 it is on
    // again. A range that shrinks below the position pulls the value to the new maximum, which
    // also turns it on.
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { followNewestLine_ = value == bar->maximum(); });
    // When the range grows from 200 to 201 the value is still 200 and no valueChanged has come, so
    // the flag still tells where the list stood before the new line. Setting the value to the new
    // maximum then keeps the flag true. The bar is fetched again because the pointer above is
    // const.
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (followNewestLine_)
            Loggerlist_->verticalScrollBar()->setValue(maximum);
    });

    txtKommandozeile_ = place(new QLineEdit(area), QStringLiteral("txtKommandozeile"),
                              twipsRect(6540, 3930, 5310, 390));
    cmdsenden_ = place(new QPushButton(QStringLiteral("senden"), area), QStringLiteral("cmdsenden"),
                       twipsRect(11940, 3930, 1230, 390));
    // The default button; Enter reaches it through the key preview.
    cmdsenden_->setDefault(true);
    connect(cmdsenden_, &QPushButton::clicked, this, &frmMain::cmdsenden_Click);

    // Names and positions follow from i: the last pass makes "Label7" at 6540 + 2 * 1050 = 8640.
    // It ends at 9600, before Label3 at 9900.
    for (int i = 0; i < 3; ++i) {
        auto* raw = label(area, QStringLiteral("Label%1").arg(5 + i), QStringLiteral("0000"),
                          twipsRect(6540 + i * 1050, 4470, 960, 480));
        applyFont(raw, 14, true);
        rawValues_[std::size_t(i)] = raw;
    }
    Label3_ = label(area, QStringLiteral("Label3"), {}, twipsRect(9900, 4470, 1500, 480));
    Label1_ = label(area, QStringLiteral("Label1"), QStringLiteral("ADC"),
                    twipsRect(11490, 4470, 1680, 480));

    // The button belongs to the area. The returned pointer serves only to connect the click, so
    // these buttons are not kept in members.
    const auto button = [&](const char* name, const QString& text, const QRect& at) {
        return place(new QPushButton(text, area), QLatin1String(name), at);
    };
    // The test buttons call Ballon directly and touch neither relay state nor alarms. Ballon is
    // virtual, so an override receives these texts too.
    connect(button("cmdTestAlarm", QStringLiteral("Test Alarm"), twipsRect(6540, 5070, 1500, 420)),
            &QPushButton::clicked, this, [this] { Ballon(QStringLiteral("Alarm ON")); });
    connect(
        button("cmdtestwarning", QStringLiteral("Test Warning"), twipsRect(8130, 5070, 1500, 420)),
        &QPushButton::clicked, this, [this] { Ballon(QStringLiteral("Warning ON")); });
    connect(button("Command2", QStringLiteral("Hallo"), twipsRect(9720, 5070, 1200, 420)),
            &QPushButton::clicked, this, [this] { Ballon(QStringLiteral("Hallo")); });
    // The click makes the same call whether or not a link stands; nothing here looks at the link's
    // state first.
    connect(
        button("btn_Connect", QStringLiteral("(Dis)Connect"), twipsRect(11010, 5070, 2160, 420)),
        &QPushButton::clicked, this, [this] { link_.connect(); });

    chINI_ = place(new QCheckBox(QStringLiteral("INI files"), area), QStringLiteral("chINI"),
                   twipsRect(6540, 5610, 1440, 390));
    // A plain field without a validator: it accepts any text, so code that reads it has to cope
    // with an empty or non-numeric entry. The same goes for Text1_ below.
    txtInterval_ = place(new QLineEdit(QStringLiteral("7500"), area), QStringLiteral("txtInterval"),
                         twipsRect(8040, 5610, 1200, 390));

    Text1_ = place(new QLineEdit(QStringLiteral("801"), area), QStringLiteral("Text1"),
                   twipsRect(6540, 6120, 1200, 390));
    connect(button("Command1", QStringLiteral("Command1"), twipsRect(7830, 6105, 1500, 420)),
            &QPushButton::clicked, this, &frmMain::Command1_Click);
    Label4_ = label(area, QStringLiteral("Label4"), {}, twipsRect(9450, 6120, 1500, 390));

    StatusBar1_ = new StatusBar(this);
    StatusBar1_->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1_);
}

// Gives each action an object name, by which it can be found as a child of its menu; only the two
// view actions below are also kept in members. The handlers are connected to triggered, so a
// shortcut or a call of trigger() takes the same path as a click.
void frmMain::buildMenus() {
    const auto entry = [](QMenu* menu, const char* name, const QString& text) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        return action;
    };

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    // Only hides the window. The process goes on because main() switches off quitting with the
    // last window, and the tray icon brings the window back.
    connect(entry(file, "numSysTray", QStringLiteral("&System tray")), &QAction::triggered, this,
            &QWidget::hide);
    file->addSeparator();
    connect(entry(file, "mnuFileProperties", QStringLiteral("&Option")), &QAction::triggered, this,
            &frmMain::mnuFileProperties_Click);
    connect(entry(file, "mnuIPchange", QStringLiteral("&IP change")), &QAction::triggered, this,
            &frmMain::mnuIPchange_Click);
    connect(entry(file, "mnuPreferences", QStringLiteral("&Preferences...")), &QAction::triggered,
            this, &frmMain::mnuPreferences_Click);
    file->addSeparator();
    // Calls Unload directly instead of closing the window, as does "Quit" in the tray menu, so
    // both take the same way out.
    connect(entry(file, "mnuFileExit", QStringLiteral("&Quit")), &QAction::triggered, this,
            &frmMain::Unload);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    connect(entry(edit, "mnuMainView", QStringLiteral("&Main View")), &QAction::triggered, this,
            [this] { SetView(MainView); });
    mnuLogView_ = entry(edit, "mnuLogView", QStringLiteral("&Log   View"));
    connect(mnuLogView_, &QAction::triggered, this, [this] { SetView(LogView); });
    mnuDebugMode_ = entry(edit, "mnuDebugMode", QStringLiteral("&Debug mode"));
    connect(mnuDebugMode_, &QAction::triggered, this, [this] { SetView(DebugView); });
    connect(entry(edit, "mnuTrend", QStringLiteral("&Trend")), &QAction::triggered, this,
            &frmMain::mnuTrend_Click);
    connect(entry(edit, "mnuAlarms", QStringLiteral("&Alarms")), &QAction::triggered, this,
            &frmMain::mnuAlarms_Click);

    // A top-level entry without a submenu.
    QAction* about = menuBar()->addAction(QStringLiteral("Inf&o "));
    about->setObjectName(QStringLiteral("mnuHelpAbout"));
    connect(about, &QAction::triggered, this, &frmMain::mnuHelpAbout_Click);
}

// Makes the icon but does not show it; a QSystemTrayIcon stays invisible until it is told to show.
// The icon and the badge both start from the window's icon, which therefore has to be set earlier.
void frmMain::buildTrayIcon() {
    tray_ = new QSystemTrayIcon(windowIcon(), this);
    tray_->setObjectName(QStringLiteral("TrayIcon"));
    // There are no values yet, so the tip is built from an empty snapshot and the unit known so
    // far.
    tray_->setToolTip(trayTipText(std::nullopt, state_.UnitCode));
    badge_ = std::make_unique<TrayBadge>(windowIcon());
    // No context menu set on the icon: a right click has to reach trayActivated as
    // Context, which hides the window and pops the menu itself.
    connect(tray_, &QSystemTrayIcon::activated, this, &frmMain::trayActivated);
    // A balloon is about an alarm or a relay: clicking it shows the alarms.
    connect(tray_, &QSystemTrayIcon::messageClicked, this, &frmMain::mnuAlarms_Click);
    buildTrayMenu();
}

void frmMain::buildTrayMenu() {
    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName(QStringLiteral("mnuTray"));
    // The slot's type is left open because each lambda below has a type of its own. With the
    // window as the context object, the connections end when the window is destroyed.
    const auto entry = [this](const char* name, const QString& text, auto slot) {
        QAction* action = trayMenu_->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
    };
    entry("mnuTrayAlarms", QStringLiteral("&Alarms"), [this] { mnuAlarms_Click(); });
    entry("mnuTrayTrend", QStringLiteral("&Trend"), [this] { mnuTrend_Click(); });
    // Monitoring does not exist before the load has made it, so the entry does nothing until then.
    // The display is refreshed only if at least one alarm was acknowledged; a count of 0 has
    // changed nothing to show.
    entry("mnuTrayAcknowledgeAll", QStringLiteral("Acknowledge a&ll"), [this] {
        if (monitoring_ && monitoring_->alarms().acknowledgeAll() > 0)
            showMonitoring();
    });
    trayMenu_->addSeparator();
    entry("mnuTrayQuit", QStringLiteral("&Quit"), [this] { Unload(); });
}
