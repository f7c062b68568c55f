/*
 * Runs the main window's start sequence, in which window steps passed in as callbacks alternate
 * with filling the shared state from stored settings and arguments. An error skips the steps still
 * to come, and what was already set stays set.
 */
#include "core/MainLoad.h"

#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "core/Settings.h"

#include <QDir>

namespace {
// Calling an empty std::function throws, so a step left unset is skipped.
void run(const std::function<void()>& step) {
    if (step)
        step();
}
} // namespace

void ReadStoredSettings(ModuleState& state, MainFormVars& form) {
    form.SetupDone = settings::readByte(settings::Key::SetupFlag);
    settings::readConfiguration(state);
}

void MainLoad(ModuleState& state, MainFormVars& form, const EventLog& log,
              const QString& filesFolder, const QStringList& arguments,
              const MainLoadSteps& steps) {
    // Lives outside the lambda so that it survives an error: a stored value that is no byte is
    // reported at 40%.
    quint8 progress = 0;
    const auto error = attempt([&] {
        run(steps.setMainViewSize);
        state.LogFilePath = QDir(filesFolder).filePath(QStringLiteral("Log.txt"));
        progress = 20;
        run(steps.addTrayIcon);
        progress = 30;
        run(steps.startTimer);
        progress = 40;
        // Must come before the log lines and the captions, which use the module's address and
        // alias.
        ReadStoredSettings(state, form);
        // The arguments taken as one text, exactly "-debug".
        state.CyclePauseLimit = arguments.mid(1).join(u' ') == QStringLiteral("-debug") ? 1 : 8;
        progress = 50;
        progress = 60;
        log.WriteLog(QStringLiteral("---------------------"));
        log.WriteLog(QStringLiteral("ZAV Software started"));
        log.WriteLog(QStringLiteral("IP Adress: ") + state.ModuleIP);
        progress = 70;
        run(steps.disableMenus);
        state.ConnectRequest = 1;
        state.OperationMode = ModuleState::ModeReadSettings;
        state.LinkEnabled = 1;
        run(steps.showModuleCaptions);
        // Both relays start as off: relay 1 is on at 0, relay 2 at 1.
        state.LastRelay1State = 1;
        state.LastRelay2State = 0;
    });
    if (error)
        log.writeTrap(QStringLiteral("Formload Sub"), *error,
                      QStringLiteral("runlevel 1 - %1%").arg(progress));
}
