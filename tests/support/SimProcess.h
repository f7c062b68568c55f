#pragma once

// Starts the build's module emulator (zav-sim) on a loopback address of the test's
// own and follows its traffic lines on standard output:
//
//   SimProcess sim(QStringLiteral("127.0.0.31"), {QStringLiteral("--value1"), "150"});
//   QVERIFY2(sim.start(), qPrintable(sim.errorText()));
//   ... connect the program or a QTcpSocket to sim.address() : sim.port() ...
//   QVERIFY(sim.waitForLine(QStringLiteral("^TX SWT10150$")));
//   sim.command(QStringLiteral("nak GETSWT2"));      // same words as its options
//
// Lines are kept without their timestamp ("RX GETSWT100000"). waitForLine() looks at
// the lines after the last one it matched, so a test can follow a conversation in
// order; the event loop runs while it waits.

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>
#include <signal.h>

class SimProcess {
public:
    static constexpr quint16 DefaultPort = 50013;

    explicit SimProcess(QString address, QStringList extraArguments = {},
                        quint16 port = DefaultPort)
        : address_(std::move(address)), port_(port), extra_(std::move(extraArguments)) {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_,
                         [this] { takeOutput(); });
    }

    ~SimProcess() { stop(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The executable: $ZAV_BUILD_DIR/zav-sim.
    static QString program() {
        const QString dir = qEnvironmentVariable("ZAV_BUILD_DIR");
        return dir.isEmpty() ? QString() : dir + QStringLiteral("/zav-sim");
    }

    // Starts it and waits until it listens. False with errorText() when it cannot.
    bool start(int timeoutMs = 30000) {
        const QString exe = program();
        if (exe.isEmpty() || !QFileInfo(exe).isExecutable()) {
            error_ = QStringLiteral("no zav-sim at \"%1\" (ZAV_BUILD_DIR)").arg(exe);
            return false;
        }
        QStringList args{QStringLiteral("--listen"), address_, QStringLiteral("--port"),
                         QString::number(port_)};
        args += extra_;
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(exe, args);
        if (!process_.waitForStarted(timeoutMs)) {
            error_ = QStringLiteral("zav-sim did not start: %1").arg(process_.errorString());
            return false;
        }
        const QString listening =
            QStringLiteral("^LISTEN %1:%2$").arg(QRegularExpression::escape(address_)).arg(port_);
        if (waitForLine(listening, timeoutMs).isNull()) {
            error_ = QStringLiteral("zav-sim is not listening on %1:%2: %3")
                         .arg(address_)
                         .arg(port_)
                         .arg(QString::fromLocal8Bit(process_.readAllStandardError()).trimmed());
            return false;
        }
        return true;
    }

    void stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // A console command, as its options without the dashes ("split *", "restart").
    void command(const QString& line) {
        process_.write(line.toUtf8() + '\n');
        process_.waitForBytesWritten(1000);
    }

    // SIGHUP: the module restarts as with the "restart" command.
    void hangup() {
        if (process_.processId() > 0) {
            ::kill(pid_t(process_.processId()), SIGHUP);
        }
    }

    // The first line after the last match that matches the pattern (a regular
    // expression on the line without timestamp); a null string after the time-out.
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
        if (scan()) {
            return found;
        }
        [[maybe_unused]] const bool done = QTest::qWaitFor(
            [&] { return scan() || process_.state() == QProcess::NotRunning; }, timeoutMs);
        if (found.isNull()) {
            takeOutput(); // the last lines of a process that has ended
            scan();
        }
        return found;
    }

    // Forget the lines seen so far: the next wait looks only at what comes after.
    void skipSeen() {
        takeOutput();
        cursor_ = lines_.size();
    }

    QStringList lines() const { return lines_; }
    // As printed, with the timestamp.
    QStringList rawLines() const { return rawLines_; }
    QString address() const { return address_; }
    quint16 port() const { return port_; }
    QString errorText() const { return error_; }
    QProcess& process() { return process_; }

private:
    void takeOutput() {
        partial_ += process_.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = partial_.indexOf('\n')) >= 0) {
            QString line = QString::fromUtf8(partial_.left(end));
            partial_.remove(0, end + 1);
            rawLines_ << line;
            // "2026-12-20T12:00:00.123 RX ..." without the stamp.
            const qsizetype blank = line.indexOf(QLatin1Char(' '));
            if (blank > 4 && line.at(4) == QLatin1Char('-')) {
                line = line.mid(blank + 1);
            }
            lines_ << line;
        }
    }

    QString address_;
    quint16 port_;
    QStringList extra_;
    QProcess process_;
    QByteArray partial_;
    QStringList lines_;
    QStringList rawLines_;
    qsizetype cursor_ = 0;
    QString error_;
};
