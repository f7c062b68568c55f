// zav-bench-qtclient --to 127.0.0.A [--port 50013] [--period-ms 4500] [--seconds 60]
//                    [--first-cycle-at EPOCH-SECONDS] [--socket qt|plain]
//
// The least a Qt program does for the same exchanges: the chain of zav-bench-floor
// made in a QApplication's event loop, with one window shown, each request written
// from the handler of the reply before it. With --socket qt (the default) the link is
// a QTcpSocket; with --socket plain it is the system's socket, read when a
// QSocketNotifier reports data and written with write(2). Side by side they separate
// what the event loop costs from what QTcpSocket costs, and both from what the
// program itself adds. --first-cycle-at as for zav-bench-floor.

#include "Args.h"
#include "Chain.h"
#include "Loopback.h"
#include "Stamp.h"

#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The client's end of the link, whichever socket carries it.
class ClientLink {
public:
    virtual ~ClientLink() = default;
    virtual void send(std::string_view request) = 0;

    std::function<void()> connected;
    std::function<void(std::string_view reply)> replied;
    std::function<void(const std::string& why)> failed;
};

class QtLink : public ClientLink {
public:
    QtLink(const std::string& host, quint16 port) {
        QObject::connect(&socket_, &QTcpSocket::connected, &socket_, [this] {
            socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
            connected();
        });
        QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] {
            const QByteArray reply = socket_.readAll();
            replied({reply.constData(), std::size_t(reply.size())});
        });
        QObject::connect(&socket_, &QTcpSocket::errorOccurred, &socket_,
                         [this] { failed(socket_.errorString().toStdString()); });
        socket_.connectToHost(QString::fromStdString(host), port);
    }
    void send(std::string_view request) override {
        socket_.write(request.data(), qint64(request.size()));
        socket_.flush();
    }

private:
    QTcpSocket socket_;
};

class PlainLink : public ClientLink {
public:
    explicit PlainLink(const sockaddr_in& to) : fd_(loopback::connectTo(to)) {
        if (!fd_.valid()) {
            const std::string why = std::strerror(errno);
            QTimer::singleShot(0, &reader_, [this, why] { failed(why); });
            return;
        }
        ::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) | O_NONBLOCK);
        reader_.setSocket(fd_.get());
        reader_.setEnabled(true);
        QObject::connect(&reader_, &QSocketNotifier::activated, &reader_, [this] { read(); });
        QTimer::singleShot(0, &reader_, [this] { connected(); });
    }
    void send(std::string_view request) override {
        if (!loopback::writeAll(fd_.get(), request.data(), request.size()))
            failed(std::strerror(errno));
    }

private:
    void read() {
        char buffer[4096];
        const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
        if (n > 0) {
            replied({buffer, std::size_t(n)});
        } else if (n == 0) {
            reader_.setEnabled(false);
            failed("the module closed the connection");
        } else if (errno != EAGAIN && errno != EINTR) {
            reader_.setEnabled(false);
            failed(std::strerror(errno));
        }
    }

    loopback::Fd fd_;
    QSocketNotifier reader_{QSocketNotifier::Read};
};

} // namespace

int main(int argc, char* argv[]) {
    const Args args(argc, argv);
    const std::string host = args.text("--to");
    const int port = static_cast<int>(args.number("--port", 50013));
    const int periodMs = static_cast<int>(args.number("--period-ms", 4500));
    const long seconds = args.number("--seconds", 60);
    const double firstCycleAt = args.decimal("--first-cycle-at", 0);
    const std::string socketKind = args.text("--socket", "qt");
    const auto to = loopback::address(host, port);
    if (!to || (socketKind != "qt" && socketKind != "plain")) {
        std::fputs("usage: zav-bench-qtclient --to 127.x.y.z [--port N] [--period-ms MS] "
                   "[--seconds S] [--first-cycle-at EPOCH-SECONDS] [--socket qt|plain]\n"
                   "(loopback addresses only)\n",
                   stderr);
        return 2;
    }
    int qtArgc = 1; // the options above are not Qt's
    QApplication app(qtArgc, argv);
    QLabel window(QStringLiteral("0"));
    window.show();

    std::unique_ptr<ClientLink> link;
    if (socketKind == "plain")
        link = std::make_unique<PlainLink>(*to);
    else
        link = std::make_unique<QtLink>(host, quint16(port));
    long cycles = 0;
    link->replied = [&](std::string_view reply) {
        const chain::Step* step = chain::stepFor(reply);
        if (!step) {
            std::fprintf(stderr, "zav-bench-qtclient: unexpected reply %s\n",
                         stamp::escaped(reply).c_str());
            QApplication::exit(1);
        } else if (!step->next.empty()) {
            link->send(step->next);
        } else {
            window.setText(QString::number(++cycles));
        }
    };
    link->failed = [](const std::string& why) {
        std::fprintf(stderr, "zav-bench-qtclient: %s\n", why.c_str());
        QApplication::exit(1);
    };

    // Precise: a coarse timer is moved onto the same grid as every other Qt program's,
    // the program's among them, and the bench keeps the clients' cycles apart.
    QTimer cycle;
    cycle.setTimerType(Qt::PreciseTimer);
    const auto startCycles = [&] {
        link->send(chain::CycleStart);
        cycle.start(periodMs);
    };
    QObject::connect(&cycle, &QTimer::timeout, &window, [&] { link->send(chain::CycleStart); });
    link->connected = [&] {
        // Rounded up: cut to whole milliseconds the cycle would start before the moment.
        if (const auto wait = stamp::ahead(firstCycleAt))
            QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(*wait),
                               Qt::PreciseTimer, &cycle, startCycles);
        else
            cycle.start(periodMs);
    };
    QTimer::singleShot(int(seconds * 1000), &window, [&] {
        cycle.stop();
        link->send("END");
        stamp::line(stamp::now(), "CYCLES", std::to_string(cycles));
        QApplication::quit();
    });
    return QApplication::exec();
}
