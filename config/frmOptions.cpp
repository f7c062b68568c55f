#include "config/frmOptions.h"

#include "config/KeyAscii.h"
#include "core/Autostart.h"
#include "core/Channels.h"
#include "core/EventLog.h"
#include "core/IPGueltig.h"
#include "core/ModuleState.h"
#include "core/MsgBox.h"
#include "core/Settings.h"
#include "core/Zahlenberechnung.h"
#include "measure/Umrechnung.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <array>
#include <functional>

namespace {

// The position is the unit code kept in UnitCode and tested by boundsFor (0, 1, 2), as well as the
// entry in the list, so the order is fixed.
constexpr std::array<const char16_t*, 3> UnitNames{u"Celsius", u"Fahrenheit", u"Kelvin"};

struct SensorOptionRow {
    const char16_t* number;
    const char16_t* channels;
    const char16_t* relays;
};

constexpr auto RelaysPT100 = u"Relay 1 ---> Warning Value and Relay 2 ---> Alarm Value";
constexpr std::array<SensorOptionRow, sensors::OptionCount> SensorOptionRows{{
    {u"1.)", u"Channel 1-3  - PT100", RelaysPT100},
    {u"2.)", u"Channel 1-2  - PT100", RelaysPT100},
    {u"3.)", u"Channel 1     - PT100", RelaysPT100},
    {u"4.)", u"Channel 1-3  - PTC", u"Relay 1 and Relay 2 ---> CH 1-3"},
    {u"5.)", u"Channel 1-2  - PTC", u"Relay 1 ---> CH 1 and Relay 2 ---> CH 2"},
}};

// The list shows the number and the channels far apart, as the module's manual does.
QString sensorOptionText(const SensorOptionRow& row) {
    constexpr int gap = 35;
    return QString::fromUtf16(row.number) + QString(gap, u' ') + QString::fromUtf16(row.channels);
}

// What selecting an entry that a list does not have raises.
RuntimeError invalidPropertyValue() {
    return {380, QStringLiteral("Invalid property value")};
}

// QComboBox would take an index outside the list without complaint and show nothing selected.
// Throwing instead ends formLoad at this entry, before the controls that follow are filled.
void selectEntry(QComboBox& combo, int entry) {
    if (entry < 0 || entry >= combo.count())
        throw invalidPropertyValue();
    combo.setCurrentIndex(entry);
}

// Lets IPCheck work on a Qt line edit through the IPTextBox interface. It keeps only a reference,
// so it is made on the stack for one check and must not outlive the edit.
class LineEditBox final : public IPTextBox {
public:
    explicit LineEditBox(QLineEdit& edit) : edit_(edit) {}
    QString text() const override { return edit_.text(); }
    void setText(const QString& text) override { edit_.setText(text); }
    void setFocus() override { edit_.setFocus(Qt::OtherFocusReason); }
    void select(int start, int length) override { edit_.setSelection(start, length); }

private:
    QLineEdit& edit_;
};

// The IP box reports losing focus once its own focus-out handling is done: that
// handling clears the selection, and the check's selection of a rejected address
// has to outlast it.
class IPAddressEdit final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void(Qt::FocusReason)> lostFocus;

protected:
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        if (lostFocus)
            lostFocus(event->reason());
    }
};

QLabel* label(const char* name, const QString& caption, QWidget* parent) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

template <typename W> W* named(const char* name, QWidget* parent) {
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace

frmOptions::frmOptions(ModuleState& state, const EventLog& log, QWidget* parent)
    : QDialog(parent), state_(state), log_(log) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("ZAV Option"));
    // A fixed single border with the close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    buildControls();
    formLoad();

    // Centred at the size the filled lists give it.
    adjustSize();
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void frmOptions::buildControls() {
    auto* frameModule = new QGroupBox(QStringLiteral("Module"), this);
    lblbeschriftung3_ = label("lblbeschriftung3", QStringLiteral("IP Address:"), frameModule);
    auto* ipAddress = named<IPAddressEdit>("txtIPAddress", frameModule);
    txtIPAddress_ = ipAddress;
    lblbeschriftung4_ = label("lblbeschriftung4", QStringLiteral("Alias:"), frameModule);
    txtalias_ = named<QLineEdit>("txtalias", frameModule);
    lblbeschriftung5_ = label("lblbeschriftung5", QStringLiteral("Temperature Unit:"), frameModule);
    cobEinheit_ = named<QComboBox>("cobEinheit", frameModule);
    // The design texts show while no entry is selected.
    cobEinheit_->setPlaceholderText(QStringLiteral("Celsius"));
    auto* moduleGrid = new QGridLayout(frameModule);
    moduleGrid->addWidget(lblbeschriftung3_, 0, 0);
    moduleGrid->addWidget(txtIPAddress_, 0, 1);
    moduleGrid->addWidget(lblbeschriftung4_, 1, 0);
    moduleGrid->addWidget(txtalias_, 1, 1);
    moduleGrid->addWidget(lblbeschriftung5_, 2, 0);
    moduleGrid->addWidget(cobEinheit_, 2, 1);
    moduleGrid->setColumnStretch(1, 1);

    auto* frameSensor = new QGroupBox(QStringLiteral("Sensor options"), this);
    cobsensoroptions_ = named<QComboBox>("cobsensoroptions", frameSensor);
    cobsensoroptions_->setPlaceholderText(sensorOptionText(SensorOptionRows[0]));
    lblsensoroptions_ = label("lblsensoroptions", QString(), frameSensor);
    auto* sensorBox = new QVBoxLayout(frameSensor);
    sensorBox->addWidget(cobsensoroptions_);
    sensorBox->addWidget(lblsensoroptions_);

    auto* frameRelay = new QGroupBox(QStringLiteral("Relay"), this);
    lblbeschriftung1_ = label("lblbeschriftung1", QStringLiteral("Relay 1: Warning"), frameRelay);
    txtgrenzWarnung_ = named<QLineEdit>("txtgrenzWarnung", frameRelay);
    lblUnit1_ = label("lblUnit1", QStringLiteral("in [UNIT]"), frameRelay);
    lblbeschriftung2_ = label("lblbeschriftung2", QStringLiteral("Relay 2: Alarm"), frameRelay);
    txtgrenzAlarm_ = named<QLineEdit>("txtgrenzAlarm", frameRelay);
    lblUnit2_ = label("lblUnit2", QStringLiteral("in [UNIT]"), frameRelay);
    auto* relayGrid = new QGridLayout(frameRelay);
    relayGrid->addWidget(lblbeschriftung1_, 0, 0);
    relayGrid->addWidget(txtgrenzWarnung_, 0, 1);
    relayGrid->addWidget(lblUnit1_, 0, 2);
    relayGrid->addWidget(lblbeschriftung2_, 1, 0);
    relayGrid->addWidget(txtgrenzAlarm_, 1, 1);
    relayGrid->addWidget(lblUnit2_, 1, 2);
    relayGrid->setColumnStretch(2, 1);

    auto* frameSoftware = new QGroupBox(QStringLiteral("ZAV Software"), this);
    Regedit_ = named<QCheckBox>("Regedit", frameSoftware);
    Regedit_->setText(QStringLiteral("Autostart"));
    Sichtbar_ = named<QCheckBox>("Sichtbar", frameSoftware);
    Sichtbar_->setText(QStringLiteral("Start in system tray"));
    auto* softwareBox = new QHBoxLayout(frameSoftware);
    softwareBox->addWidget(Regedit_);
    softwareBox->addWidget(Sichtbar_);
    softwareBox->addStretch();

    cmdOK_ = named<QPushButton>("cmdOK", this);
    cmdOK_->setText(QStringLiteral("OK"));
    cmdOK_->setDefault(true);
    cmdCancel_ = named<QPushButton>("cmdCancel", this);
    cmdCancel_->setText(QStringLiteral("Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);

    auto* column = new QVBoxLayout(this);
    column->addWidget(frameModule);
    column->addWidget(frameSensor);
    column->addWidget(frameRelay);
    column->addWidget(frameSoftware);
    column->addLayout(buttons);
    // Holds the dialog at the size its layout asks for, so it follows when the relay text or unit
    // names change length, and the user cannot resize it.
    column->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(txtIPAddress_, txtalias_);
    setTabOrder(txtalias_, cobEinheit_);
    setTabOrder(cobEinheit_, cobsensoroptions_);
    setTabOrder(cobsensoroptions_, txtgrenzWarnung_);
    setTabOrder(txtgrenzWarnung_, txtgrenzAlarm_);
    setTabOrder(txtgrenzAlarm_, Regedit_);
    setTabOrder(Regedit_, Sichtbar_);
    setTabOrder(Sichtbar_, cmdOK_);
    setTabOrder(cmdOK_, cmdCancel_);
    txtIPAddress_->setFocus();

    txtIPAddress_->installEventFilter(this);
    ipAddress->lostFocus = [this](Qt::FocusReason reason) {
        // Only a move to another control of this dialog counts: not another window
        // becoming active (a message box among them), a popup, or the dialog closing.
        if (isVisible() && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            txtIPAddress_LostFocus();
    };
    txtgrenzWarnung_->installEventFilter(this);
    txtgrenzAlarm_->installEventFilter(this);
    // activated comes from the user's choice, not from setCurrentIndex, so formLoad has to call
    // both handlers itself. It also fires when the entry already shown is picked again, which
    // refills the thresholds.
    connect(cobEinheit_, &QComboBox::activated, this, &frmOptions::unitChange);
    connect(cobsensoroptions_, &QComboBox::activated, this, &frmOptions::sensorOptionChange);
    connect(cmdOK_, &QPushButton::clicked, this, &frmOptions::cmdOK_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &frmOptions::cmdCancel_Click);
}

void frmOptions::formLoad() {
    log_.trap(QStringLiteral("Option formload Sub"), [&] {
        // The link is out of use while the dialog is open; handBackLink on the way out ends that.
        state_.LinkEnabled = 0;

        for (const auto* name : UnitNames)
            cobEinheit_->addItem(QString::fromUtf16(name));
        for (const auto& row : SensorOptionRows)
            cobsensoroptions_->addItem(sensorOptionText(row));
        // Filled lists start without a selection, so a failed load shows no unit.
        cobEinheit_->setCurrentIndex(-1);
        cobsensoroptions_->setCurrentIndex(-1);

        settings::readConfiguration(state_);

        Regedit_->setChecked(state_.AutostartFlag == 1);
        Sichtbar_->setChecked(state_.StartHidden == 1);

        selectEntry(*cobEinheit_, state_.UnitCode);
        unitChange(state_.UnitCode);

        txtIPAddress_->setText(state_.ModuleIP);
        txtalias_->setText(state_.ModuleAlias);

        selectEntry(*cobsensoroptions_, state_.SensorOption);
        sensorOptionChange(state_.SensorOption);

        // DevPairToUnit converts its two arguments in place, so the module's values are copied
        // first and the Dev pair stays as read.
        state_.WarnThreshold = state_.DevWarnThreshold;
        state_.AlarmThreshold = state_.DevAlarmThreshold;
        DevPairToUnit(state_.UnitCode, state_.WarnThreshold, state_.AlarmThreshold);
        txtgrenzWarnung_->setText(QString::number(state_.WarnThreshold));
        txtgrenzAlarm_->setText(QString::number(state_.AlarmThreshold));

        sensorOptionChange(cobsensoroptions_->currentIndex());
    });
}

// Shows the thresholds in another unit. The conversion starts from the Dev pair each time, never
// from the figures on screen, so switching to and fro adds up no rounding. An entry outside the
// list, -1 included, changes nothing.
void frmOptions::unitChange(int entry) {
    if (entry < 0 || entry >= int(UnitNames.size()))
        return;
    const QString name = QString::fromUtf16(UnitNames[entry]);
    lblUnit1_->setText(name);
    lblUnit2_->setText(name);

    // Refilled from the module's thresholds: typed values are discarded.
    // The entry's own conversion: UnitCode takes the entry only afterwards.
    qint16 warning = state_.DevWarnThreshold;
    qint16 alarm = state_.DevAlarmThreshold;
    DevPairToUnit(quint8(entry), warning, alarm);
    txtgrenzWarnung_->setText(QString::number(warning));
    txtgrenzAlarm_->setText(QString::number(alarm));

    state_.UnitCode = quint8(entry);
}

void frmOptions::sensorOptionChange(int entry) {
    if (entry < 0 || entry >= int(SensorOptionRows.size()))
        entry = 0;
    const SensorOptionRow& row = SensorOptionRows[entry];
    state_.SensorOption = quint8(entry);
    lblsensoroptions_->setText(QString::fromUtf16(row.relays));
    const bool thresholdsUsed = sensors::isPt100(state_.SensorOption);
    txtgrenzWarnung_->setEnabled(thresholdsUsed);
    txtgrenzAlarm_->setEnabled(thresholdsUsed);
}

void frmOptions::cmdOK_Click() {
    log_.trap(QStringLiteral("Option OK Sub"), [&] {
        state_.IPValid = 0;
        LineEditBox ipBox(*txtIPAddress_);
        qint16 enter = 13;
        IPCheck(state_, log_, ipBox, enter);
        if (state_.IPValid == 0) {
            MsgBox(QStringLiteral("Invalid IP-Adress input"), QStringLiteral("ZAV"),
                   MsgIcon::Critical);
            return;
        }

        const int unitEntry = cobEinheit_->currentIndex();
        const quint8 unit = (unitEntry == 1 || unitEntry == 2) ? quint8(unitEntry) : 0;
        const int optionEntry = cobsensoroptions_->currentIndex();
        const quint8 option =
            (optionEntry >= 1 && optionEntry < sensors::OptionCount) ? quint8(optionEntry) : 0;
        const bool thresholdsUsed = sensors::isPt100(option);

        // The thresholds are checked in the unit this OK sets, on a scratch copy, so that
        // a rejected OK leaves every variable as it was and a Cancel after it changes nothing.
        ModuleState checked = state_;
        if (thresholdsUsed) {
            checked.UnitCode = unit;
            Zahlenberechnung(checked, log_, txtgrenzWarnung_->text(), txtgrenzAlarm_->text());
            state_.RangeResult = checked.RangeResult;
            switch (checked.RangeResult) {
            case 1:
                break;
            case 2:
                MsgBox(QStringLiteral("Invalid Alarm value input"), QStringLiteral("ZAV"),
                       MsgIcon::Critical);
                txtgrenzAlarm_->setFocus(Qt::OtherFocusReason);
                return;
            case 3:
            case 4:
                MsgBox(QStringLiteral("Invalid Warning value input"), QStringLiteral("ZAV"),
                       MsgIcon::Critical);
                txtgrenzWarnung_->setFocus(Qt::OtherFocusReason);
                return;
            default:
                return; // the check has logged its error
            }
        }

        state_.ModuleIP = state_.AcceptedIP;
        state_.ModuleAlias = txtalias_->text();
        state_.UnitCode = unit;
        state_.UnitSuffix = QString::fromUtf16(unitSuffixFor(unit));
        state_.SensorOption = option;
        // A PTC option writes the module's thresholds back as last read: the load's
        // display values are in the unit of the load, which may have changed since.
        if (thresholdsUsed) {
            state_.WarnThreshold = checked.WarnThreshold;
            state_.AlarmThreshold = checked.AlarmThreshold;
            state_.DevWarnThreshold = state_.WarnThreshold;
            state_.DevAlarmThreshold = state_.AlarmThreshold;
            UnitPairToDev(state_.UnitCode, state_.DevWarnThreshold, state_.DevAlarmThreshold);
        }

        state_.StartHidden = Sichtbar_->isChecked() ? 1 : 0;

        const QString program = QCoreApplication::applicationFilePath();
        const QString valueName = QFileInfo(program).completeBaseName();
        if (Regedit_->isChecked()) {
            state_.AutostartFlag = 1;
            SetRunValue(valueName, program);
        } else {
            state_.AutostartFlag = 0;
            DeleteRunValue(valueName);
        }

        state_.SetupFlag = 1;

        settings::writeConfiguration(state_);

        handBackLink(state_, ModuleState::ModeWriteSettings);
        accept();
    });
}

void frmOptions::cmdCancel_Click() {
    handBackLink(state_, ModuleState::ModeReadSettings);
    reject();
}

void frmOptions::closeEvent(QCloseEvent* event) {
    // The close box is Cancel: closed any other way, the link would stay out of use
    // and monitoring would stop without a word. OK and Cancel close without this event.
    if (isVisible())
        cmdCancel_Click();
    QDialog::closeEvent(event);
}

// Returns true when the key must not reach the box. IPCheck gets the key code by reference and
// answers through it: unchanged lets the box handle the key, 0 drops it, and another code is
// inserted in its place. Keys without a code or printable text, such as the arrows, pass straight
// through.
bool frmOptions::txtIPAddress_KeyPress(const QKeyEvent& event) {
    const auto pressed = keyAsciiOf(event);
    // A character typed with Alt has no key code, yet the box would insert it.
    if (!pressed)
        return !event.text().isEmpty() && event.text().front().isPrint();
    // Enter and Esc belong to the OK and Cancel buttons; the box never sees them.
    if (*pressed == 13 || *pressed == 27)
        return false;
    qint16 key = *pressed;
    LineEditBox box(*txtIPAddress_);
    IPCheck(state_, log_, box, key);
    if (key == *pressed)
        return false;
    if (key != 0)
        txtIPAddress_->insert(QString(QChar(char16_t(key)))); // typed in place of the pressed key
    return true;
}

// Checks the whole address as if Enter had been pressed. The verdict in IPValid is not read here;
// cmdOK_Click runs the check again.
void frmOptions::txtIPAddress_LostFocus() {
    LineEditBox box(*txtIPAddress_);
    qint16 enter = 13;
    IPCheck(state_, log_, box, enter);
}

// True keeps the event from the widget it was meant for. Text pasted with the mouse makes no key
// press and is checked on leaving the box and on OK.
bool frmOptions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtIPAddress_) {
        if (event->type() == QEvent::KeyPress)
            return txtIPAddress_KeyPress(*static_cast<QKeyEvent*>(event));
    } else if ((watched == txtgrenzWarnung_ || watched == txtgrenzAlarm_) &&
               event->type() == QEvent::FocusIn) {
        // Selects the whole value, so that typing replaces it; the event then goes on to the box,
        // which still needs it to take the focus.
        auto* box = static_cast<QLineEdit*>(watched);
        box->setSelection(0, int(box->text().size()));
    }
    return QDialog::eventFilter(watched, event);
}

void frmOptions::keyPressEvent(QKeyEvent* event) {
    // Escape presses Cancel, rather than closing the dialog the way the close box does.
    if (event->matches(QKeySequence::Cancel)) {
        // click() runs cmdCancel_Click and with it handBackLink; the base class would only call
        // reject(), and the link would stay out of use.
        cmdCancel_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
