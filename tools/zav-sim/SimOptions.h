#pragma once

#include <QString>
#include <QStringList>

class FaultSwitches;
class SimModule;

// Everything an option can change: the module's state, the fault switches and,
// on the command line only, where to listen.
struct SimTargets {
    SimModule& module;
    FaultSwitches& faults;
    QString listen = QStringLiteral("127.0.0.1");
    quint16 port = 50013;
    int count = 1;    // modules, on consecutive addresses from listen
    int index = 0;    // which of them these targets are
    quint32 seed = 1; // as given; each module runs on one derived from it
};

// The options of the command line and the same words as console commands on
// standard input ("--nak GETSWT2" on the command line is "nak GETSWT2" there).
namespace simoptions {

struct Parsed {
    bool ok = true;
    bool help = false;
    QString error;
};

// The arguments after the program's name.
Parsed parseCommandLine(const QStringList& arguments, SimTargets& targets);

// One console line of the shared words; an empty result means it was taken. The
// words that act on the running emulator (restart, state, ...) are the console's own.
QString applyCommand(const QString& line, SimTargets& targets);

QString helpText();

} // namespace simoptions
