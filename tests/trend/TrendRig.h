#pragma once

#include "app/frmMain.h"
#include "core/MsgBox.h"
#include "core/Settings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// A settings store with only the module's sections, for the history's own to be added.
inline QSettings rawStore() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ZAV"),
                     QStringLiteral("ZAV"));
}

inline void seedModuleSettings(const QString& address) {
    rawStore().clear();
    settings::SaveSetting(QStringLiteral("Settings"), QStringLiteral("New"), QStringLiteral("1"));
    settings::SaveSetting(QStringLiteral("Settings"), QStringLiteral("Einheit"),
                          QStringLiteral("0"));
    settings::SaveSetting(QStringLiteral("ZAV1"), QStringLiteral("IP"), address);
    settings::SaveSetting(QStringLiteral("ZAV1"), QStringLiteral("Alias"),
                          QStringLiteral("Prüfstand"));
}

// The main window on a temporary program folder, not loaded: no timer, no link, only
// its menus. Message boxes are answered at once.
class MainWindowRig {
public:
    explicit MainWindowRig(const QString& address) {
        seedModuleSettings(address);
        previousBox_ = setMsgBoxHandler([](const MsgBoxCall&) {});
        window = std::make_unique<frmMain>(folder.path(), QStringList{QStringLiteral("zav")});
        window->setProcessEnd([] {});
    }
    ~MainWindowRig() {
        window.reset();
        setMsgBoxHandler(previousBox_);
    }
    MainWindowRig(const MainWindowRig&) = delete;
    MainWindowRig& operator=(const MainWindowRig&) = delete;

    void trigger(const char* action) {
        auto* entry = window->findChild<QAction*>(QLatin1String(action));
        QVERIFY2(entry, action);
        entry->trigger();
    }

    QTemporaryDir folder;
    std::unique_ptr<frmMain> window;

private:
    MsgBoxHandler previousBox_;
};
