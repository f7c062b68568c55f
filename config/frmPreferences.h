#pragma once

#include "core/HistorySettings.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

// One page of the preferences: shows the stored values when built, writes them on OK.
class PreferencesPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void save() = 0;
};

// The "History" page: recording on or off, the days kept, the folder of the day files.
class HistoryPreferencesPage : public PreferencesPage {
    Q_OBJECT
public:
    HistoryPreferencesPage(const QString& historyFolder, QWidget* parent = nullptr);
    void save() override;

signals:
    void saved(const settings::HistorySettings& stored);

private:
    QCheckBox* chkHistoryEnabled_ = nullptr;
    QSpinBox* spinHistoryDays_ = nullptr;
    QLineEdit* txtHistoryFolder_ = nullptr;
};

// "Preferences": the settings beyond the module's own, one page per feature. Modeless;
// it deletes itself when closed. OK writes every page, Cancel and the close box none.
class frmPreferences : public QDialog {
    Q_OBJECT
public:
    frmPreferences(const QString& historyFolder, QWidget* parent = nullptr);

    HistoryPreferencesPage* historyPage() const { return history_; }
    // Later features add their pages here.
    void addPage(PreferencesPage* page, const QString& title);

private:
    void accepted();

    QTabWidget* pages_ = nullptr;
    HistoryPreferencesPage* history_ = nullptr;
};
