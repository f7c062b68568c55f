#pragma once

// The built program installed as a user runs it: a temporary program folder with a
// copy of $ZAV_BUILD_DIR/zav (a link would resolve to the build folder, where the
// program would then write its files), a settings store and a runtime folder of its
// own, the store seeded with "New"=1 and a loopback module address. The plugins the
// program loads when used (the trend window, the publishers) are copied beside it, as
// an install puts them, unless the test asks for a folder without them.
//
//   ProgramInstall zav(QStringLiteral("127.0.0.120"));
//   QVERIFY2(zav.ready(), qPrintable(zav.errorText()));
//   QVERIFY2(zav.start({QStringLiteral("-debug")}), qPrintable(zav.errorText()));
//   QVERIFY(zav.waitForLog(QStringLiteral("IP Adress: 127.0.0.120")));
//   QVERIFY2(zav.terminate(), qPrintable(zav.errorText())); // SIGTERM, clean end
//   QCOMPARE(zav.logTexts().last(), QStringLiteral("ZAV Software closed"));

#include "support/EventLogTexts.h"
#include "support/SettingsSeed.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

// What the build puts beside the program: the trend window's program, the publishers'
// plugin.
inline const QStringList ProgramPlugins{QStringLiteral("zav-trend"),
                                        QStringLiteral("zav-publish.so")};

class ProgramInstall {
public:
    enum class Plugins : bool { Beside, Without };

    explicit ProgramInstall(QString moduleAddress, Plugins plugins = Plugins::Beside)
        : address_(std::move(moduleAddress)) {
        if (!root_.isValid()) {
            error_ = QStringLiteral("no temporary folder: %1").arg(root_.errorString());
            return;
        }
        const QDir root(root_.path());
        for (const char* folder : {"program", "config/ZAV", "runtime", "home"})
            root.mkpath(QLatin1String(folder));
        // Qt insists on a private runtime folder.
        QFile::setPermissions(runtimeFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
        const QString built = QDir(qEnvironmentVariable("ZAV_BUILD_DIR")).filePath("zav");
        if (!QFile::copy(built, executable())) {
            error_ = QStringLiteral("cannot copy \"%1\" (ZAV_BUILD_DIR)").arg(built);
            return;
        }
        installed_ << QStringLiteral("zav");
        for (const QString& plugin : plugins == Plugins::Beside ? ProgramPlugins : QStringList()) {
            const QString from = QDir(qEnvironmentVariable("ZAV_BUILD_DIR")).filePath(plugin);
            if (!QFile::copy(from, QDir(programFolder()).filePath(plugin))) {
                error_ = QStringLiteral("cannot copy \"%1\" (ZAV_BUILD_DIR)").arg(from);
                return;
            }
            installed_ << plugin;
        }
        ready_ =
            seedSettingsFile(settingsFile(), storedModule(address_, QStringLiteral("Integration")));
        if (!ready_)
            error_ = QStringLiteral("cannot seed \"%1\"").arg(settingsFile());
    }

    ~ProgramInstall() {
        kill();
        // A folder made unwritable for a test still has to be emptied.
        QFile::setPermissions(programFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
    }
    ProgramInstall(const ProgramInstall&) = delete;
    ProgramInstall& operator=(const ProgramInstall&) = delete;

    bool ready() const { return ready_; }
    QString errorText() const { return error_; }
    QString moduleAddress() const { return address_; }

    QString root() const { return root_.path(); }
    QString programFolder() const { return QDir(root()).filePath(QStringLiteral("program")); }
    QString executable() const { return QDir(programFolder()).filePath(QStringLiteral("zav")); }
    QString configFolder() const { return QDir(root()).filePath(QStringLiteral("config")); }
    QString settingsFile() const {
        return QDir(configFolder()).filePath(QStringLiteral("ZAV/ZAV.conf"));
    }
    QString runtimeFolder() const { return QDir(root()).filePath(QStringLiteral("runtime")); }
    // History and other per-user data.
    QString dataFolder() const { return QDir(root()).filePath(QStringLiteral("data")); }
    QString logFile() const { return QDir(programFolder()).filePath(QStringLiteral("Log.txt")); }
    // The files copied into the program folder, sorted by name.
    QStringList installedFiles() const {
        QStringList files = installed_;
        files.sort();
        return files;
    }

    // Replaces the seeded store with this text, as it stands on disk.
    bool writeSettingsFile(const QByteArray& text) const {
        QFile file(settingsFile());
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(text) == text.size();
    }

    // The store as the program would read it.
    QString setting(const QString& key) const {
        return QSettings(settingsFile(), QSettings::IniFormat).value(key).toString();
    }

    // Starts the program with these arguments and waits until it runs.
    bool start(const QStringList& arguments = {}) { return launch(executable(), arguments); }

    // Starts it as another, unprivileged user (setpriv), for a program folder that
    // user cannot write; the runtime, home and data folders are handed to that user.
    bool startAs(uid_t uid, gid_t gid, const QStringList& arguments = {}) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty()) {
            error_ = QStringLiteral("no setpriv on PATH");
            return false;
        }
        const QByteArray home = QDir(root()).filePath(QStringLiteral("home")).toLocal8Bit();
        const QByteArray runtime = runtimeFolder().toLocal8Bit();
        const QByteArray data = dataFolder().toLocal8Bit();
        // Everything else stays root's: readable and searchable, not writable.
        const QByteArray top = root().toLocal8Bit();
        if (!QDir().mkpath(dataFolder()) || ::chmod(top.constData(), 0755) != 0 ||
            ::chown(runtime.constData(), uid, gid) != 0 ||
            ::chown(home.constData(), uid, gid) != 0 || ::chown(data.constData(), uid, gid) != 0) {
            error_ = QStringLiteral("cannot hand the folders to uid %1").arg(uid);
            return false;
        }
        QStringList wrapped{QStringLiteral("--reuid=%1").arg(uid),
                            QStringLiteral("--regid=%1").arg(gid), QStringLiteral("--clear-groups"),
                            executable()};
        wrapped += arguments;
        return launch(setpriv, wrapped);
    }

    QProcess& process() { return process_; }
    qint64 processId() const { return process_.processId(); }
    bool running() const { return process_.state() == QProcess::Running; }
    // What the program printed (standard output and error), for failure messages.
    QString output() {
        output_ += process_.readAll();
        return QString::fromLocal8Bit(output_);
    }

    // SIGTERM, then waits for the end. True when the program ended by itself with
    // exit code 0; otherwise errorText() says what happened and the process is killed.
    bool terminate(int timeoutMs = 10000) {
        if (!running()) {
            error_ = QStringLiteral("the program was not running: %1").arg(describeEnd());
            return false;
        }
        ::kill(pid_t(process_.processId()), SIGTERM);
        if (!process_.waitForFinished(timeoutMs)) {
            error_ = QStringLiteral("no end within %1 ms of SIGTERM").arg(timeoutMs);
            kill();
            return false;
        }
        if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0) {
            error_ = QStringLiteral("unclean end after SIGTERM: %1").arg(describeEnd());
            return false;
        }
        return true;
    }

    void kill() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // The texts of the event log's lines without date and time (see eventLogTexts).
    QStringList logTexts() const { return eventLogTexts(logFile()); }

    bool waitForLog(const QString& text, int timeoutMs = 15000) const {
        return QTest::qWaitFor([&] { return logTexts().contains(text); }, timeoutMs);
    }

    // The lines every start writes.
    QStringList startLines() const {
        return {QStringLiteral("---------------------"), QStringLiteral("ZAV Software started"),
                QStringLiteral("IP Adress: ") + address_};
    }

    // The environment of this installation's program, for a further process of it.
    QProcessEnvironment environment(const QString& platform = QStringLiteral("offscreen")) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder());
        env.insert(QStringLiteral("HOME"), QDir(root()).filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        return env;
    }

private:
    bool launch(const QString& program, const QStringList& arguments) {
        process_.setProcessEnvironment(environment());
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program, arguments);
        if (!process_.waitForStarted(10000)) {
            error_ =
                QStringLiteral("\"%1\" did not start: %2").arg(program, process_.errorString());
            return false;
        }
        return true;
    }

    QString describeEnd() {
        return QStringLiteral("%1, exit code %2; output: %3")
            .arg(process_.exitStatus() == QProcess::NormalExit ? QStringLiteral("normal exit")
                                                               : QStringLiteral("crashed"))
            .arg(process_.exitCode())
            .arg(output());
    }

    QString address_;
    QTemporaryDir root_;
    QProcess process_;
    QByteArray output_;
    QString error_;
    QStringList installed_;
    bool ready_ = false;
};
