#pragma once

#include <QByteArray>
#include <QString>

class EventLog;
class Surface;
struct MainFormVars;
struct ModuleState;

// The export file "Value.ini" in the program's folder.
class ValueExport {
public:
    ValueExport(ModuleState& state, MainFormVars& form, Surface& surface, const EventLog& log,
                QString filePath);

    // Writes the file, under the trap "iniwrite Sub".
    void iniwrite();
    // The export part of every tick; its errors (an interval that is not a number,
    // a counter at its limit) go to the caller, the tick's trap.
    void tick();

    // The file's exact bytes for a counter and three values.
    static QByteArray content(qint16 counter, qint16 sensor1, qint16 sensor2, qint16 sensor3);

private:
    ModuleState& state_;
    MainFormVars& form_;
    Surface& surface_;
    const EventLog& log_;
    QString filePath_;
};
