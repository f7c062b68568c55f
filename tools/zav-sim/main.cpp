#include "Console.h"
#include "FaultSwitches.h"
#include "SimAddress.h"
#include "SimModule.h"
#include "SimOptions.h"
#include "SimServer.h"

#include <QCoreApplication>
#include <cstdio>
#include <fcntl.h>

namespace {

// Started with a standard descriptor closed, the first socket would take its number:
// the console would read a client and the traffic lines would go to one.
void keepStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1) {
            ::open("/dev/null", O_RDWR); // takes the lowest free number, this one
        }
    }
}

} // namespace

// zav-sim: answers in place of the ZAV module on a loopback address. See --help.
int main(int argc, char* argv[]) {
    keepStandardDescriptors();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zav-sim"));

    SimModule module;
    FaultSwitches faults;
    SimTargets targets{module, faults};

    const simoptions::Parsed parsed =
        simoptions::parseCommandLine(QCoreApplication::arguments().mid(1), targets);
    if (parsed.help) {
        std::fputs(simoptions::helpText().toUtf8().constData(), stdout);
        return 0;
    }
    if (!parsed.ok) {
        std::fprintf(stderr, "zav-sim: %s\nTry zav-sim --help.\n", qPrintable(parsed.error));
        return 2;
    }
    const auto address = simaddress::parse(targets.listen);
    if (!address) {
        std::fprintf(stderr, "zav-sim: \"%s\" is not an address\n", qPrintable(targets.listen));
        return 2;
    }

    SimServer server(module, faults);
    QString error;
    if (!server.listen(*address, targets.port, &error)) {
        std::fprintf(stderr, "zav-sim: %s\n", qPrintable(error));
        return 1;
    }
    Console console(targets, server);
    return QCoreApplication::exec();
}
