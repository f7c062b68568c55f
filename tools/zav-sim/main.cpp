#include "Console.h"
#include "ProcessSetup.h"
#include "SimFleet.h"
#include "SimOptions.h"

#include <QCoreApplication>
#include <cstdio>

// zav-sim: answers in place of the ZAV module, or of a fleet of them, on loopback
// addresses. See --help.
int main(int argc, char* argv[]) {
    simprocess::keepStandardDescriptors();
    // A fleet holds a listener and a client per module: take every descriptor allowed.
    const long descriptors = simprocess::raiseDescriptorLimit();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zav-sim"));

    SimFleet fleet;
    QString error;
    if (!fleet.configure(QCoreApplication::arguments().mid(1), &error)) {
        std::fprintf(stderr, "zav-sim: %s\nTry zav-sim --help.\n", qPrintable(error));
        return 2;
    }
    if (fleet.help()) {
        std::fputs(simoptions::helpText().toUtf8().constData(), stdout);
        return 0;
    }
    const int count = fleet.first().targets.count;
    if (descriptors >= 0 && simfleet::descriptorsNeeded(count) > descriptors) {
        std::fprintf(stderr, "zav-sim: %d modules need %d open files, the limit is %ld\n", count,
                     simfleet::descriptorsNeeded(count), descriptors);
        return 1;
    }
    if (!fleet.listen(&error)) {
        std::fprintf(stderr, "zav-sim: %s\n", qPrintable(error));
        return 1;
    }
    Console console(fleet);
    return QCoreApplication::exec();
}
