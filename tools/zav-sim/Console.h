#pragma once

#include "SimFleet.h"

#include <QObject>

// Commands on standard input, one per line, and SIGHUP as a restart. In a fleet each
// command acts on every module.
class Console : public QObject {
    Q_OBJECT
public:
    explicit Console(SimFleet& fleet, QObject* parent = nullptr);

    // Takes one command line and prints COMMAND or ERROR.
    void execute(const QString& line);

private:
    void restartAll();
    static void printState(const SimFleet::Member& member);

    SimFleet& fleet_;
};
