#include "Version.h"
#include "core/SignalPipe.h"
#include "service/Daemon.h"
#include "service/DefaultPaths.h"
#include "service/FdLimit.h"
#include "service/Journal.h"
#include "service/ServiceConfig.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>

namespace {
// --check: every problem with its line on standard output; 0 when the file can be used.
int check(const QString& path) {
    const ConfigLoad load = loadConfig(path);
    QStringList lines = load.report(path);
    bool ok = load.ok();
    if (ok) {
        const long needed = fdlimit::neededFor(load.config);
        const long limit = fdlimit::hardLimit();
        if (needed > limit) {
            lines << QStringLiteral("%1: error: the fleet needs %2 open files, the limit allows %3 "
                                    "(raise LimitNOFILE= to %2)")
                         .arg(path)
                         .arg(needed)
                         .arg(limit);
            ok = false;
        }
    }
    if (ok)
        lines << QStringLiteral("%1: ok, %2 modules").arg(path).arg(load.config.modules.size());
    for (const QString& line : lines)
        std::fputs(qPrintable(line + u'\n'), stdout);
    return ok ? 0 : 1;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zavd"));
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                                .arg(zav::version::Major)
                                                .arg(zav::version::Minor)
                                                .arg(zav::version::Revision));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Polls a fleet of ZAV modules and publishes them."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption config(
        QStringLiteral("config"), QStringLiteral("The configuration file."), QStringLiteral("FILE"),
        defaultpaths::configFile(defaultpaths::ThisPlatform, qEnvironmentVariable("ProgramData")));
    const QCommandLineOption checkOnly(QStringLiteral("check"),
                                       QStringLiteral("Check the configuration and exit."));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Log the traffic of every module (debug)."));
    parser.addOptions({config, checkOnly, verbose});
    parser.process(app);

    const QString path = parser.value(config);
    if (parser.isSet(checkOnly))
        return check(path);

    Journal journal;
    journal.setDebug(parser.isSet(verbose));
    Daemon daemon(path, journal);
#ifdef SIGHUP
    SignalPipe signalPipe({SIGHUP, SIGTERM, SIGINT});
#else
    // Windows: its console only asks to stop; a changed file is read at the next start.
    SignalPipe signalPipe({SIGTERM, SIGINT});
#endif
    // Several reloads queued up read the file once; an end asked for wins.
    QObject::connect(&signalPipe, &SignalPipe::received, &daemon,
                     [&daemon](const QList<int>& arrived) {
                         if (arrived.contains(SIGTERM) || arrived.contains(SIGINT))
                             daemon.shutdown();
                         else
                             daemon.reload();
                     });
    if (!daemon.start())
        return 1;
    return QCoreApplication::exec();
}
