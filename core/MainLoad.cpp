#include "core/MainLoad.h"

#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "core/Numbers.h"
#include "core/Settings.h"

#include <QDir>

namespace {
const QString SettingsSection = QStringLiteral("Settings");

quint8 byteSetting(const QString& key) {
    return num::textToByte(settings::GetSetting(SettingsSection, key, QStringLiteral("0")));
}

void run(const std::function<void()>& step) {
    if (step)
        step();
}
} // namespace

void ReadStoredSettings(ModuleState& state, MainFormVars& form) {
    form.SetupDone = byteSetting(QStringLiteral("New"));
    state.ModuleIndex = num::textToByte(
        settings::GetSetting(SettingsSection, QStringLiteral("ZAV"), QStringLiteral("1")));
    state.StartHidden = byteSetting(QStringLiteral("Mehide"));
    state.AutostartFlag = byteSetting(QStringLiteral("Autostart"));
    state.UnitCode = byteSetting(QStringLiteral("Einheit"));
    const QString section = settings::moduleSection(state.ModuleIndex);
    state.ModuleIP = settings::GetSetting(section, QStringLiteral("IP"),
                                          QString::fromLatin1(settings::DefaultModuleIP));
    state.ModuleAlias = settings::GetSetting(section, QStringLiteral("Alias"),
                                             QString::fromLatin1(settings::DefaultModuleAlias));
}

void MainLoad(ModuleState& state, MainFormVars& form, const EventLog& log,
              const QString& programFolder, const QStringList& arguments,
              const MainLoadSteps& steps) {
    quint8 progress = 0;
    const auto error = attempt([&] {
        run(steps.setMainViewSize);
        state.LogFilePath = QDir(programFolder).filePath(QStringLiteral("Log.txt"));
        progress = 20;
        run(steps.addTrayIcon);
        progress = 30;
        run(steps.startTimer);
        progress = 40;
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
        form.LastRelay1State = 1;
        form.LastRelay2State = 0;
    });
    if (error)
        log.writeTrap(QStringLiteral("Formload Sub"), *error,
                      QStringLiteral("runlevel 1 - %1%").arg(progress));
}
