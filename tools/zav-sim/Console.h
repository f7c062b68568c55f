#pragma once

#include "SimOptions.h"

#include <QByteArray>
#include <QObject>

class QSocketNotifier;
class SimServer;

// Commands on standard input, one per line, and SIGHUP as a restart.
class Console : public QObject {
    Q_OBJECT
public:
    Console(SimTargets& targets, SimServer& server, QObject* parent = nullptr);

    // Takes one command line and prints COMMAND or ERROR.
    void execute(const QString& line);

private:
    void onInput();
    void onHangup();
    void printState();

    SimTargets& targets_;
    SimServer& server_;
    QSocketNotifier* input_ = nullptr;
    QSocketNotifier* hangup_ = nullptr;
    QByteArray pending_;
};
