#pragma once

// The real main window in the test process, loaded as the program's start loads it,
// with "-debug" so a cycle follows the last within a second. Its program folder is
// the test executable's folder, as QApplication::applicationDirPath() gives it to
// the program; the build gives each such test a folder of its own, and the rig
// empties it of the program's files first. Message boxes are answered at once and
// kept in `boxes`.
//
//   SimProcess sim(QStringLiteral("127.0.0.120"));
//   WindowRig rig(sim); // the emulator, then the window; back once it measures
//   QVERIFY2(rig.startError().isEmpty(), qPrintable(rig.startError()));

#include "app/frmMain.h"
#include "support/EventLogTexts.h"
#include "support/MsgBoxRecorder.h"
#include "support/ScreenLogLines.h"
#include "support/SettingsSeed.h"
#include "support/SimProcess.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <memory>

class WindowRig {
public:
    // `extra` adds "Section/Key" values to the store the window loads (alarms,
    // history, publishers).
    explicit WindowRig(const QString& moduleAddress, const StoredSettings& extra = {})
        : folder(QApplication::applicationDirPath()) {
        removeProgramFiles();
        StoredSettings stored = storedModule(moduleAddress, QStringLiteral("Integration"));
        stored.insert(extra);
        if (!seedSettings(stored))
            startError_ = QStringLiteral("cannot seed the settings store");
        window = std::make_unique<frmMain>(
            folder, QStringList{QApplication::applicationFilePath(), QStringLiteral("-debug")});
        window->setProcessEnd([] {});
        window->Load();
        window->show();
    }

    // Starts the emulator, then the window against it, and waits until the module
    // has answered a first measuring cycle.
    explicit WindowRig(SimProcess& sim, const StoredSettings& extra = {})
        : WindowRig(sim.address(), sim.start() ? QString() : sim.errorText(), extra) {
        if (startError_.isEmpty() && sim.waitForLine(QStringLiteral("^TX REL1"), 10000).isNull())
            startError_ =
                QStringLiteral("no measuring cycle within 10 s:\n") + sim.lines().join(u'\n');
    }

    ~WindowRig() {
        window->Unload();
        window.reset();
        removeProgramFiles();
    }
    WindowRig(const WindowRig&) = delete;
    WindowRig& operator=(const WindowRig&) = delete;

    // Empty when the rig stands as asked, otherwise what went wrong.
    QString startError() const { return startError_; }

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
    MsgBoxRecorder boxes;
    std::unique_ptr<frmMain> window;

private:
    WindowRig(const QString& moduleAddress, const QString& earlierError,
              const StoredSettings& extra)
        : WindowRig(moduleAddress, extra) {
        if (!earlierError.isEmpty())
            startError_ = earlierError;
    }

    void removeProgramFiles() const {
        QFile::remove(filePath("Log.txt"));
        QDir(filePath("Value.ini")).removeRecursively();
        QFile::remove(filePath("Value.ini"));
    }

    QString startError_;
};
