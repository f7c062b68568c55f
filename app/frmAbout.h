#pragma once

#include <QDialog>

// "Info ZAV": title, version, maker, legal notice and the system-information button.
// Shown modally by the main window.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};
