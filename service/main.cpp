/*
 * Reads the command line and does one job with the configuration path it yields: check the file,
 * register or remove the Windows service, or run the daemon. A daemon run ties the process signals
 * and, on Windows, the service manager to one ServiceControl, whose requests stop or reload the
 * Daemon inside Qt's event loop. The journal and the control belong to main and outlive that run.
 * The chosen job's return value becomes the exit code.
 */
#include "Version.h"
#include "core/SignalPipe.h"
#include "service/Daemon.h"
#include "service/DefaultPaths.h"
#include "service/FdLimit.h"
#include "service/Journal.h"
#include "service/KnownFolder.h"
#include "service/LogFile.h"
#include "service/ServiceConfig.h"
#include "service/ServiceControl.h"
#ifdef Q_OS_WIN
#include "service/ServiceHost.h"
#endif

#ifdef __linux__
#include "link/EpollLoop.h"
#endif

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {
#ifdef Q_OS_WIN
// The service's log file and its one previous file: about 2 MiB together.
constexpr qint64 LogBound = 1024 * 1024;
#endif

// The shell's program-data folder; the variable where the shell names none.
QString programData() {
    return defaultpaths::programData(knownfolder::programData(),
                                     qEnvironmentVariable("ProgramData"));
}

// --check: every problem with its line on standard output; 0 when the file can be used.
int check(const QString& path) {
    const ConfigLoad load = loadConfig(path);
    QStringList lines = load.report(path);
    bool ok = load.ok();
    if (ok) {
        // The count comes from the loaded configuration, so a file with errors skips this step.
        // The hard limit is compared because a process may raise its soft limit that far by
        // itself: 5000 needed against 4096 fails, 4096 against 4096 passes.
        const long needed = fdlimit::neededFor(load.config);
        const long limit = fdlimit::hardLimit();
        if (needed > limit) {
            lines << QStringLiteral("%1: error: the fleet needs %2 open files, the limit allows %3 "
                                    "(raise LimitNOFILE= to %2)")
                         .arg(path)
                         .arg(needed)
                         .arg(limit);
            // The file parsed, yet the "ok" line is now withheld and the exit code becomes 1.
            ok = false;
        }
    }
    if (ok)
        lines << QStringLiteral("%1: ok, %2 modules").arg(path).arg(load.config.modules.size());
    for (const QString& line : lines)
        std::fputs(qPrintable(line + u'\n'), stdout);
    return ok ? 0 : 1;
}

#ifdef Q_OS_WIN
// --install-service / --uninstall-service: what happened on standard output, 0 when done.
int registerService(bool install, const QString& configPath) {
    QString warning;
    // An empty text means success. Installing hands over this executable's own path; only that
    // branch can fill the warning.
    const QString problem = install ? servicehost::install(QCoreApplication::applicationFilePath(),
                                                           configPath, &warning)
                                    : servicehost::uninstall();
    if (!problem.isEmpty()) {
        std::fputs(qPrintable(QStringLiteral("zavd: %1\n").arg(problem)), stderr);
        return 1;
    }
    // A warning does not change the outcome: the exit code stays 0.
    if (!warning.isEmpty())
        std::fputs(qPrintable(QStringLiteral("zavd: warning: %1\n").arg(warning)), stderr);
    const QString done = install ? QStringLiteral("zavd: service installed, configuration %1\n")
                                       .arg(QDir::toNativeSeparators(configPath))
                                 : QStringLiteral("zavd: service removed\n");
    std::fputs(qPrintable(done), stdout);
    return 0;
}
#endif

// The daemon's run; the service manager's stop and reload arrive through control.
int run(const QString& path, Journal& journal, ServiceControl& control) {
    // Declared before the signal pipe and so destroyed after it; both are gone when this function
    // returns.
    Daemon daemon(path, journal);
#ifdef SIGHUP
    SignalPipe signalPipe({SIGHUP, SIGTERM, SIGINT});
#else
    // Windows: its console only asks to stop; the service manager's parameter change reloads.
    SignalPipe signalPipe({SIGTERM, SIGINT});
#endif
    control.listenTo(signalPipe);
    // Connected before start(), since a Qt signal emitted with no receiver connected is lost. The
    // daemon is also the context object, so the connection ends with it and the captured reference
    // is not used afterwards.
    QObject::connect(&control, &ServiceControl::requested, &daemon,
                     [&daemon](ServiceControl::Request request) {
                         if (request == ServiceControl::Request::Stop)
                             daemon.shutdown();
                         else
                             daemon.reload();
                     });
    // A failed start returns before the event loop is entered.
    if (!daemon.start())
        return 1;
    return QCoreApplication::exec();
}
} // namespace

int main(int argc, char* argv[]) {
#ifdef __linux__
    // One epoll_wait a wake-up for the whole fleet, the modules' sockets included.
    QCoreApplication::setEventDispatcher(new EpollLoop);
#endif
    // Qt wants a custom event dispatcher set before this object exists; without one it creates its
    // own here.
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
    // The default makes parser.value(config) yield a path when --config is not given.
    const QCommandLineOption config(
        QStringLiteral("config"), QStringLiteral("The configuration file."), QStringLiteral("FILE"),
        defaultpaths::configFile(defaultpaths::ThisPlatform, programData()));
    const QCommandLineOption checkOnly(QStringLiteral("check"),
                                       QStringLiteral("Check the configuration and exit."));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Log the traffic of every module (debug)."));
    parser.addOptions({config, checkOnly, verbose});
#ifdef Q_OS_WIN
    const QCommandLineOption installService(
        QStringLiteral("install-service"),
        QStringLiteral("Register zavd as a Windows service that reads the configuration file."));
    const QCommandLineOption uninstallService(QStringLiteral("uninstall-service"),
                                              QStringLiteral("Stop and remove the service."));
    parser.addOptions({installService, uninstallService});
#endif
    // Ends the process itself for --help, --version and an unknown option, so nothing below runs
    // then.
    parser.process(app);

    const QString path = parser.value(config);
    if (parser.isSet(checkOnly))
        return check(path);
#ifdef Q_OS_WIN
    // With both options given, install wins. The path is made absolute because a service does not
    // start in the caller's working directory.
    if (parser.isSet(installService) || parser.isSet(uninstallService))
        return registerService(parser.isSet(installService), QFileInfo(path).absoluteFilePath());
#endif

    Journal journal;
    journal.setDebug(parser.isSet(verbose));
    ServiceControl control;
#ifdef Q_OS_WIN
    // Started by the Service Control Manager: no console takes the lines, a file does.
    std::optional<LogFile> logFile;
    const bool service = servicehost::attach();
    if (service) {
        // The log sits under program data; its folder is created if missing. If the file cannot be
        // opened, the journal gets none and the service starts all the same.
        const QString logPath = defaultpaths::serviceLogFile(programData());
        QDir().mkpath(QFileInfo(logPath).absolutePath());
        logFile.emplace(logPath, LogBound);
        if (logFile->open())
            journal.setFile(&*logFile);
        servicehost::setControl(&control);
        servicehost::reportProgress();
    }
    // By the time this returns, the daemon and the signal pipe have been destroyed.
    const int code = run(path, journal, control);
    // The manager may end the process once it hears of the stop: everything is closed.
    servicehost::reportStopped(code == 0 ? 0 : 1);
    // The log file is declared after the journal and destroyed before it, so the journal lets go
    // of the pointer first.
    journal.setFile(nullptr);
    return code;
#else
    return run(path, journal, control);
#endif
}
