#pragma once

// The real main window in the test process, loaded as the program's start loads it,
// with "-debug" so a cycle follows the last within a second. Its program folder is
// the test executable's folder, as QApplication::applicationDirPath() gives it to
// the program; the build gives each such test a folder of its own, and the rig
// empties it of the program's files first. Message boxes go to `onBox`.

#include "app/frmMain.h"
#include "core/MsgBox.h"
#include "core/Settings.h"
#include "support/EventLogTexts.h"
#include "support/ScreenLogLines.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QSettings>
#include <QStringList>
#include <functional>
#include <memory>

class WindowRig {
public:
    explicit WindowRig(const QString& moduleAddress) : folder(QApplication::applicationDirPath()) {
        removeProgramFiles();
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ZAV"),
                  QStringLiteral("ZAV"))
            .clear();
        settings::SaveSetting(QStringLiteral("Settings"), QStringLiteral("New"),
                              QStringLiteral("1"));
        settings::SaveSetting(QStringLiteral("ZAV1"), QStringLiteral("IP"), moduleAddress);
        settings::SaveSetting(QStringLiteral("ZAV1"), QStringLiteral("Alias"),
                              QStringLiteral("Integration"));
        previousBox_ = setMsgBoxHandler([this](const MsgBoxCall& call) {
            boxes << call;
            if (onBox)
                onBox(call);
        });
        window = std::make_unique<frmMain>(
            folder, QStringList{QApplication::applicationFilePath(), QStringLiteral("-debug")});
        window->setProcessEnd([] {});
        window->Load();
        window->show();
    }

    ~WindowRig() {
        window->Unload();
        window.reset();
        setMsgBoxHandler(previousBox_);
        removeProgramFiles();
    }
    WindowRig(const WindowRig&) = delete;
    WindowRig& operator=(const WindowRig&) = delete;

    template <typename T = QWidget> T* find(const QString& name) const {
        return window->findChild<T*>(name);
    }
    void trigger(const char* menuEntry) const {
        window->findChild<QAction*>(QLatin1String(menuEntry))->trigger();
    }

    QString filePath(const char* name) const { return QDir(folder).filePath(QLatin1String(name)); }

    // The event log's texts, without date and time.
    QStringList eventLog() const { return eventLogTexts(filePath("Log.txt")); }

    // The list as shown, with the lines of the batch not yet listed.
    QStringList screenLog() const { return screenLogLines(*window); }

    const QString folder;
    std::unique_ptr<frmMain> window;
    QList<MsgBoxCall> boxes;
    std::function<void(const MsgBoxCall&)> onBox;

private:
    void removeProgramFiles() const {
        QFile::remove(filePath("Log.txt"));
        QDir(filePath("Value.ini")).removeRecursively();
        QFile::remove(filePath("Value.ini"));
    }

    MsgBoxHandler previousBox_;
};
