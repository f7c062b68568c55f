#pragma once

#include "config/PreferencesPage.h"
#include "core/HistorySettings.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

// The "History" page: recording on or off, the days kept, the folder of the day files.
class HistoryPreferencesPage : public PreferencesPage {
    Q_OBJECT
public:
    HistoryPreferencesPage(const QString& historyFolder, QWidget* parent = nullptr);
    bool save() override;

signals:
    void saved(const settings::HistorySettings& stored);

private:
    QCheckBox* chkHistoryEnabled_ = nullptr;
    QSpinBox* spinHistoryDays_ = nullptr;
    QLineEdit* txtHistoryFolder_ = nullptr;
};

// "Preferences": the settings beyond the module's own, one page per feature. Modeless;
// it deletes itself when closed. OK writes every page and closes when each took what it
// shows; Cancel and the close box write none.
class frmPreferences : public QDialog {
    Q_OBJECT
public:
    frmPreferences(const QString& historyFolder, QWidget* parent = nullptr);

    // Later features add their pages here.
    void addPage(PreferencesPage* page, const QString& title);

signals:
    // After OK wrote every page.
    void saved();

private:
    void accepted();

    QTabWidget* pages_ = nullptr;
};
