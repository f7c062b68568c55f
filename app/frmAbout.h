#pragma once

#include <QDialog>

// "Info ZAV": title, version, maker, legal notice, the folder of the event log and the
// export, and the system-information button. Shown modally by the main window.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(const QString& filesFolder = {}, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};
