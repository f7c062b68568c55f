#pragma once

#include <QString>
#include <QtGlobal>
#include <array>

// The program's whole working state: one instance for the run, handed by reference
// to every part that reads or writes it. Everything starts at 0 or empty; the main
// window's load sets the configured values.
struct ModuleState {
    // Codes of OperationMode.
    enum Mode : quint8 {
        ModeNone = 0,
        ModeStandard = 1,
        ModeReadSettings = 2,
        ModeWriteSettings = 3,
        ModeIPChange = 4
    };

    // Configuration, from the stored settings.
    quint8 ModuleIndex = 0;
    QString ModuleIP;
    QString ModuleAlias;
    quint8 UnitCode = 0; // 0 Celsius, 1 Fahrenheit, 2 Kelvin, others: no conversion
    quint8 StartHidden = 0;
    quint8 AutostartFlag = 0;
    quint8 SetupFlag = 0;

    // Link control: flags and counters the 500 ms tick acts on.
    quint8 OperationMode = 0;
    quint8 LinkEnabled = 0;
    quint8 ConnectRequest = 0;
    quint8 StartSequence = 0;
    QString TxCommand;
    quint8 ReconnectCounter = 0;
    quint8 CyclePauseCounter = 0;
    quint8 CyclePauseLimit = 0;

    // Measurements, in device units.
    std::array<qint16, 3> ChannelValue{};
    std::array<qint16, 3> ChannelMin{};
    std::array<qint16, 3> ChannelMax{};
    std::array<quint8, 3> SensorStatus{};
    quint8 SensorOption = 0;
    qint16 DevWarnThreshold = 0;
    qint16 DevAlarmThreshold = 0;
    // The relay digits last seen, for their notices and the snapshots. Opposite senses:
    // relay 1 (warning) is on at 0, relay 2 (alarm) at 1.
    quint8 LastRelay1State = 0;
    quint8 LastRelay2State = 0;

    // Display copies, in the display unit.
    std::array<qint16, 3> ChannelDisplay{};
    std::array<qint16, 3> ChannelMinDisplay{};
    std::array<qint16, 3> ChannelMaxDisplay{};
    qint16 WarnThreshold = 0;
    qint16 AlarmThreshold = 0;
    QString UnitSuffix;

    // Dialog results.
    QString AcceptedIP;
    quint8 IPValid = 0;
    quint8 RangeResult = 0;
    std::array<quint8, 4> IPOctets{};
    std::array<quint8, 4> NewIPOctets{};

    // Files.
    QString LogFilePath;
    qint16 ValueIniCounter = 0;
};

// Hands the link back to the next tick: it connects and starts the sequence of
// `operationMode` with the link in use again. OK and Cancel of both dialogs and the
// tick's reconnect step end this way.
inline void handBackLink(ModuleState& state, quint8 operationMode) {
    state.ConnectRequest = 1;
    state.OperationMode = operationMode;
    state.StartSequence = 1;
    state.LinkEnabled = 1;
}

// Variables that belong to the main window and its handlers rather than the module.
struct MainFormVars {
    quint8 SetupDone = 0;
    quint8 HideDone = 0;
    quint8 ChannelIndex = 0;
    qint16 LastSocketState = 0;
    quint8 MinMaxInitDone = 0;
    quint8 DebugMenuEnabled = 0;
    qint16 IniTickCounter = 0;
};
