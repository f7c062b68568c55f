#pragma once

#include <QDialog>
#include <array>

class EventLog;
struct ModuleState;
class QLabel;
class QLineEdit;
class QPushButton;

// "IP-Address": shows the module's present address and takes the four octets of its
// new one. OK hands them to the link for writing (mode 4), Cancel has the settings read
// again (mode 2). Loads itself when built, is shown modeless and deletes itself when
// closed. Enter and Esc press neither button.
class frmIP : public QDialog {
    Q_OBJECT
public:
    frmIP(ModuleState& state, const EventLog& log, QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void formLoad();
    void cmdOK_Click();
    void cmdCancel_Click();

    ModuleState& state_;
    const EventLog& log_;

    QLabel* Label1_ = nullptr;
    QLabel* lbloldIP_ = nullptr;
    QLabel* Label2_ = nullptr;
    std::array<QLineEdit*, 4> Text1_{};
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};
