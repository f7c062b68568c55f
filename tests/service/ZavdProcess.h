#pragma once

// Runs the build's zavd on a configuration of the test's own and follows its log on
// standard error, line by line, as SimProcess follows the emulator:
//
//   ZavdProcess zavd(dir.path());
//   zavd.writeConfig("[module.a]\naddress = 127.0.5.41\n");
//   QVERIFY2(zavd.start(), qPrintable(zavd.errorText()));
//   QVERIFY(!zavd.waitForLine("^<6>a: link connected$").isNull());

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <signal.h>

class ZavdProcess {
public:
    explicit ZavdProcess(QString folder) : folder_(std::move(folder)) {
        QObject::connect(&process_, &QProcess::readyReadStandardError, &process_,
                         [this] { takeOutput(); });
    }
    ~ZavdProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    ZavdProcess(const ZavdProcess&) = delete;
    ZavdProcess& operator=(const ZavdProcess&) = delete;

    QString configPath() const { return folder_ + QStringLiteral("/zavd.conf"); }

    // The history goes to the test's folder unless the text says otherwise.
    bool writeConfig(const QByteArray& text) {
        QFile file(configPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QByteArray all = text;
        if (!all.contains("[history]"))
            all += "\n[history]\ndir = " + folder_.toUtf8() + "/history\n";
        return file.write(all) == all.size();
    }

    bool start(const QStringList& extra = {}, const QProcessEnvironment& env = cleanEnvironment()) {
        process_.setProcessEnvironment(env);
        const QString zavd = qEnvironmentVariable("ZAV_BUILD_DIR") + QStringLiteral("/zavd");
        const QStringList arguments = QStringList{QStringLiteral("--config"), configPath()} + extra;
        // A launcher that ends by running the program in its place (prlimit) keeps the pid.
        if (launcher_.isEmpty())
            process_.start(zavd, arguments);
        else
            process_.start(launcher_.first(), launcher_.mid(1) + QStringList{zavd} + arguments);
        if (!process_.waitForStarted(30000)) {
            error_ = process_.errorString();
            return false;
        }
        if (waitForLine(QStringLiteral("^<6>zavd started"), 30000).isNull()) {
            error_ = QStringLiteral("zavd did not start:\n") + lines_.join(u'\n');
            return false;
        }
        return true;
    }

    // Without NOTIFY_SOCKET and the like of the run that started the test.
    static QProcessEnvironment cleanEnvironment() {
        QProcessEnvironment env;
        for (const char* name : {"PATH", "LANG", "LC_ALL", "HOME"})
            if (qEnvironmentVariableIsSet(name))
                env.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
        return env;
    }

    void setLauncher(const QStringList& launcher) { launcher_ = launcher; }

    void signal(int number) { ::kill(pid_t(process_.processId()), number); }

    // The first line after the last match that matches; null after the time-out.
    QString waitForLine(const QString& pattern, int timeoutMs = 30000) {
        const QRegularExpression re(pattern);
        QString found;
        auto scan = [&] {
            for (qsizetype i = cursor_; i < lines_.size(); ++i) {
                if (re.match(lines_.at(i)).hasMatch()) {
                    found = lines_.at(i);
                    cursor_ = i + 1;
                    return true;
                }
            }
            return false;
        };
        if (!scan()) {
            [[maybe_unused]] const bool done = QTest::qWaitFor(
                [&] { return scan() || process_.state() == QProcess::NotRunning; }, timeoutMs);
        }
        if (found.isNull()) {
            takeOutput();
            scan();
        }
        return found;
    }

    QStringList lines() const { return lines_; }
    QString errorText() const { return error_; }
    QProcess& process() { return process_; }

private:
    void takeOutput() {
        partial_ += process_.readAllStandardError();
        qsizetype end = 0;
        while ((end = partial_.indexOf('\n')) >= 0) {
            lines_ << QString::fromUtf8(partial_.left(end));
            partial_.remove(0, end + 1);
        }
    }

    QString folder_;
    QStringList launcher_;
    QProcess process_;
    QByteArray partial_;
    QStringList lines_;
    qsizetype cursor_ = 0;
    QString error_;
};
