#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class EventLog;
struct MainFormVars;
struct ModuleState;

// The window-side steps of the main window's load, in the order the load runs them.
struct MainLoadSteps {
    std::function<void()> setMainViewSize;
    std::function<void()> addTrayIcon;
    std::function<void()> startTimer;
    std::function<void()> disableMenus;       // "&Debug mode", then "&Log   View"
    std::function<void()> showModuleCaptions; // lblIP and lblalias from the state
};

// Reads the stored settings into the state; raises on a value that is no byte.
void ReadStoredSettings(ModuleState& state, MainFormVars& form);

// The main window's load under the trap "Formload Sub": an error ends it and logs
// the trap name, "runlevel 1 - <progress>%" and the bracket line. The event log is
// "Log.txt" in `filesFolder` (the program's folder where it can be written).
void MainLoad(ModuleState& state, MainFormVars& form, const EventLog& log,
              const QString& filesFolder, const QStringList& arguments, const MainLoadSteps& steps);
