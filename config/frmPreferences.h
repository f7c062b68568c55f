#pragma once

#include "config/PreferencesPage.h"
#include "core/HistorySettings.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

// The "History" page: recording on or off, the days kept, the folder of the day files.
// A shorter retention that deletes the module's files asks first; No keeps the page open.
class HistoryPreferencesPage : public PreferencesPage {
    Q_OBJECT
public:
    // How many day files a retention of keepDays would delete now.
    using Expiring = std::function<int(int keepDays)>;

    HistoryPreferencesPage(const QString& historyFolder, Expiring expiring,
                           QWidget* parent = nullptr);
    bool save() override;

signals:
    void saved(const settings::HistorySettings& stored);

private:
    QCheckBox* chkHistoryEnabled_ = nullptr;
    QSpinBox* spinHistoryDays_ = nullptr;
    QLineEdit* txtHistoryFolder_ = nullptr;
    const Expiring expiring_;
    int storedDays_;
};

// "Preferences": the settings beyond the module's own, one page per feature. Modeless;
// it deletes itself when closed. OK writes every page and closes when each took what it
// shows; Cancel and the close box write none.
class frmPreferences : public QDialog {
    Q_OBJECT
public:
    frmPreferences(const QString& historyFolder, HistoryPreferencesPage::Expiring expiring = {},
                   QWidget* parent = nullptr);

    // Later features add their pages here.
    void addPage(PreferencesPage* page, const QString& title);

signals:
    // After OK wrote every page.
    void saved();

private:
    void accepted();

    QTabWidget* pages_ = nullptr;
};
