#pragma once

#include <QWidget>

// One page of the preferences: shows the stored values when built, writes them on OK.
// A page that refuses what it shows (a value out of range) says so on itself and keeps
// the dialog open.
class PreferencesPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual bool save() = 0;
};
