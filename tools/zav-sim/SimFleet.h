#pragma once

#include "FaultSwitches.h"
#include "SimModule.h"
#include "SimOptions.h"
#include "SimServer.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// The modules one emulator answers for: one, or --count of them on consecutive
// addresses, each with a module state, fault switches and server of its own, all on
// the one event loop.
class SimFleet {
public:
    struct Member {
        explicit Member(int index);

        SimModule module;
        FaultSwitches faults;
        SimTargets targets;
        SimServer server;
        QString tag; // empty for a lone module, else the address it was started on
    };

    // The command line for each module (the first parse decides, the others repeat it
    // with their own index and seed). Fills error and returns false when the options
    // or the range of addresses are wrong.
    bool configure(const QStringList& arguments, QString* error);
    // Listens with every module; false and the first error when one cannot.
    bool listen(QString* error);

    bool help() const { return help_; }
    std::vector<std::unique_ptr<Member>>& members() { return members_; }
    Member& first() { return *members_.front(); }

private:
    std::vector<std::unique_ptr<Member>> members_;
    QList<QHostAddress> addresses_;
    bool help_ = false;
};

namespace simfleet {

// count consecutive addresses from first. More than one must lie in 127.0.0.0/8
// (127.0.0.1 to 127.255.255.254, without passing its end); nullopt and the reason
// otherwise. One is first itself, whatever it is: listening checks it.
std::optional<QList<QHostAddress>> addresses(const QHostAddress& first, int count, QString* error);

// File descriptors a fleet of count modules takes: a listener and a client each, and
// the process's own.
int descriptorsNeeded(int count);

} // namespace simfleet
