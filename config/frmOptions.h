#pragma once

#include <QDialog>

class EventLog;
struct ModuleState;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "ZAV Option": the module's address and alias, the display unit, the sensor option,
// the two thresholds, autostart and start in the tray. Loads itself when built, is
// shown modeless and deletes itself when closed. While it is open the link is out of
// use; OK or Cancel hand the link back to the next tick.
class frmOptions : public QDialog {
    Q_OBJECT
public:
    frmOptions(ModuleState& state, const EventLog& log, QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void formLoad();
    void unitChange(int entry);
    void sensorOptionChange(int entry);
    void cmdOK_Click();
    void cmdCancel_Click();
    // True when the key was swallowed or replaced.
    bool txtIPAddress_KeyPress(const QKeyEvent& event);
    void txtIPAddress_LostFocus();

    ModuleState& state_;
    const EventLog& log_;

    QLabel* lblbeschriftung3_ = nullptr;
    QLineEdit* txtIPAddress_ = nullptr;
    QLabel* lblbeschriftung4_ = nullptr;
    QLineEdit* txtalias_ = nullptr;
    QLabel* lblbeschriftung5_ = nullptr;
    QComboBox* cobEinheit_ = nullptr;
    QComboBox* cobsensoroptions_ = nullptr;
    QLabel* lblsensoroptions_ = nullptr;
    QLabel* lblbeschriftung1_ = nullptr;
    QLineEdit* txtgrenzWarnung_ = nullptr;
    QLabel* lblUnit1_ = nullptr;
    QLabel* lblbeschriftung2_ = nullptr;
    QLineEdit* txtgrenzAlarm_ = nullptr;
    QLabel* lblUnit2_ = nullptr;
    QCheckBox* Regedit_ = nullptr;
    QCheckBox* Sichtbar_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};
