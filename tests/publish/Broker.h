/*
 * Runs a mosquitto process for a test out of one temporary folder, which holds its keys,
 * configuration, logs and saved sessions. setUp() comes first: it makes the files, picks the two
 * ports, writes both into the configuration and ends in start(). Both return an empty string on
 * success and the reason on failure. After stop() or kill(), start() alone brings the broker back
 * with the same ports and files. The folder goes when the object does.
 */
#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <unistd.h>

// A real mosquitto broker started by the test on a loopback address: one plain
// listener, and one with TLS (certificates made here with openssl, the server's for
// this address, a client certificate from the same CA) that wants a user from a
// password file made with mosquitto_passwd. Sessions and retained messages persist
// across a restart on the same ports, so a test can look at what arrived meanwhile.
class Broker {
public:
    static constexpr const char* User = "zav";
    static constexpr const char* Password = "Pl4n7-secret";

    // The address must be a numeric IP: it goes into the server certificate as an IP entry and is
    // bound directly by freePort().
    explicit Broker(QString address) : address_(std::move(address)) {}
    // Runs before the members are destroyed, so the broker has ended when its folder is removed.
    // After stop() it does nothing.
    ~Broker() { kill(); }
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    static bool toolsPresent() {
        // The sbin folders are searched as well because they are often not in an ordinary user's
        // PATH, though mosquitto may be installed there.
        for (const char* tool : {"mosquitto", "mosquitto_passwd", "openssl"})
            if (QStandardPaths::findExecutable(tool).isEmpty() &&
                QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin"}).isEmpty())
                return false;
        return true;
    }

    // Certificates, password file, configuration and the start; the reason on failure.
    QString setUp() {
        if (!dir_.isValid())
            return QStringLiteral("no temporary folder");
        if (QString e = makeCertificates(); !e.isEmpty())
            return e;
        // -c creates the password file and -b takes the password from the arguments, so the tool
        // does not wait for input.
        if (!run("mosquitto_passwd", {"-b", "-c", path("passwd"), User, Password}))
            return QStringLiteral("mosquitto_passwd failed");
        // Both ports must be known before writeConfig(), which writes them into the listener
        // lines.
        plainPort_ = freePort();
        tlsPort_ = freePort();
        writeConfig();
        return start();
    }

    QString start() {
        process_ = std::make_unique<QProcess>();
        process_->setProcessChannelMode(QProcess::MergedChannels);
        // Appending keeps what an earlier run printed when a test restarts the broker.
        process_->setStandardOutputFile(path("broker.out"), QIODevice::Append);
        const QString exe =
            QStandardPaths::findExecutable("mosquitto").isEmpty()
                ? QStandardPaths::findExecutable("mosquitto", {"/usr/sbin", "/sbin"})
                : QStandardPaths::findExecutable("mosquitto");
        process_->start(exe, {"-c", path("mosquitto.conf")});
        if (!process_->waitForStarted(5000))
            return QStringLiteral("mosquitto does not start");
        // A started process is not yet a listening one, so both ports are tried every 20 ms or so,
        // for about 10 seconds at most. Returning sooner would let a test connect too early.
        const QDeadlineTimer deadline(10'000);
        while (!deadline.hasExpired()) {
            if (accepts(plainPort_) && accepts(tlsPort_))
                return {};
            if (process_->state() == QProcess::NotRunning)
                break;
            QThread::msleep(20);
        }
        return QStringLiteral("mosquitto is not listening:\n") + output() + log();
    }

    // The broker ends as it would be shut down: it saves its sessions first.
    void stop() {
        if (!process_)
            return;
        // The terminate signal lets mosquitto write its sessions and retained messages to the
        // folder, and the wait lets it finish before a following start() reads them.
        process_->terminate();
        process_->waitForFinished(10'000);
        process_.reset();
    }
    // The broker vanishes: no goodbye on any connection.
    void kill() {
        if (!process_)
            return;
        // The process gets no chance to save, so whatever it had not yet written is lost to the
        // next start().
        process_->kill();
        process_->waitForFinished(5000);
        process_.reset();
    }

    // The broker's log; what it printed before it had one (a configuration it refused)
    // is in output().
    QString log() const { return text(QStringLiteral("broker.log")); }
    QString output() const { return text(QStringLiteral("broker.out")); }

    QString address() const { return address_; }
    int plainPort() const { return plainPort_; }
    int tlsPort() const { return tlsPort_; }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString caFile() const { return path("ca.crt"); }
    QString clientCert() const { return path("client.crt"); }
    QString clientKey() const { return path("client.key"); }

private:
    // Runs a tool to its end in the temporary folder, which is why the openssl calls can use bare
    // file names.
    bool run(const QString& program, const QStringList& args) const {
        QProcess p;
        p.setWorkingDirectory(dir_.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        // The wait also fails when the program cannot be started. The exit status is looked at
        // before the exit code, which means something only after a normal exit.
        if (!p.waitForFinished(30'000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            qWarning().noquote() << program << args.join(' ') << "failed:" << p.readAll();
            return false;
        }
        return true;
    }

    QString makeCertificates() const {
        // Elliptic curve keys are quick to make, and -nodes leaves them unencrypted, so the broker
        // can read its key without a passphrase.
        const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        QFile ext(path("server.ext"));
        if (!ext.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write server.ext");
        ext.write("subjectAltName=IP:" + address_.toLatin1() + "\n");
        // Closed here so that the text is on disk before openssl reads it.
        ext.close();
        // The order matters: the CA's key and certificate must exist before they sign the server's
        // and the client's requests. The chain stops at the first failure.
        const bool ok =
            run("openssl", QStringList{"req", "-x509"} + ec +
                               QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2",
                                           "-subj", "/CN=zav test CA"}) &&
            run("openssl", QStringList{"req"} + ec +
                               QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                                           "/CN=" + address_}) &&
            run("openssl", {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey",
                            "ca.key", "-CAcreateserial", "-out", "server.crt", "-days", "2",
                            "-extfile", "server.ext"}) &&
            run("openssl", QStringList{"req"} + ec +
                               QStringList{"-keyout", "client.key", "-out", "client.csr", "-subj",
                                           "/CN=zav client"}) &&
            run("openssl", {"x509", "-req", "-in", "client.csr", "-CA", "ca.crt", "-CAkey",
                            "ca.key", "-CAcreateserial", "-out", "client.crt", "-days", "2"});
        return ok ? QString() : QStringLiteral("openssl failed");
    }

    void writeConfig() const {
        QFile conf(path("mosquitto.conf"));
        if (!conf.open(QIODevice::WriteOnly))
            return;
        const QByteArray dir = dir_.path().toUtf8();
        const QByteArray at = address_.toLatin1();
        // With per_listener_settings, access options belong to the listener line above them, so
        // the plain port can admit anyone while the TLS port does not. The persistence location
        // needs its closing slash, as mosquitto appends the file name to it. Queueing QoS 0 lets a
        // lasting session also receive such messages sent while its client was away.
        QByteArray text = "per_listener_settings true\n"
                          "persistence true\n"
                          "persistence_location " +
                          dir +
                          "/\n"
                          "queue_qos0_messages true\n"
                          // A file, not standard output: it is flushed line by line.
                          "log_dest file " +
                          dir + "/broker.log\n";
        if (geteuid() == 0)
            text += "user root\n"; // it would drop to a user that cannot read our folder
        // Each option must stay below its own listener line. On the TLS port a client needs both a
        // certificate signed by the test CA and the user with the password.
        text += "listener " + QByteArray::number(plainPort_) + ' ' + at +
                "\n"
                "allow_anonymous true\n"
                "listener " +
                QByteArray::number(tlsPort_) + ' ' + at +
                "\n"
                "allow_anonymous false\n"
                "password_file " +
                dir +
                "/passwd\n"
                "cafile " +
                dir +
                "/ca.crt\n"
                "certfile " +
                dir +
                "/server.crt\n"
                "keyfile " +
                dir +
                "/server.key\n"
                "require_certificate true\n";
        conf.write(text);
    }

    // A file that does not exist yet reads as empty text, so log() and output() can be called
    // before the first start.
    QString text(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The system picks a port free on this address; the probe closes on return, leaving it for the
    // broker to bind.
    int freePort() const {
        QTcpServer probe;
        probe.listen(QHostAddress(address_), 0);
        return probe.serverPort();
    }

    // Tests the TCP connection only, with no TLS or MQTT exchange, so it works alike for both
    // listeners. The socket is dropped again on return.
    bool accepts(int port) const {
        QTcpSocket s;
        s.connectToHost(address_, quint16(port));
        return s.waitForConnected(200);
    }

    QString address_;
    QTemporaryDir dir_;
    // Null while no broker runs: stop() and kill() reset it and return at once when it is null.
    std::unique_ptr<QProcess> process_;
    int plainPort_ = 0;
    int tlsPort_ = 0;
};
