// zav-bench-qtclient --to 127.0.0.A [--port 50013] [--period-ms 4500] [--seconds 60]
//                    [--first-cycle-at EPOCH-SECONDS]
//
// The least a Qt program does for the same exchanges: the chain of zav-bench-floor
// made from a QTcpSocket in a QApplication's event loop, with one window shown, each
// request written from the readyRead handler of the reply before it. It separates
// what the event loop and QTcpSocket cost from what the program itself adds.
// --first-cycle-at as for zav-bench-floor.

#include "Args.h"
#include "Chain.h"
#include "Loopback.h"
#include "Stamp.h"

#include <QApplication>
#include <QLabel>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char* argv[]) {
    const Args args(argc, argv);
    const std::string host = args.text("--to");
    const int port = static_cast<int>(args.number("--port", 50013));
    const int periodMs = static_cast<int>(args.number("--period-ms", 4500));
    const long seconds = args.number("--seconds", 60);
    const double firstCycleAt = args.decimal("--first-cycle-at", 0);
    if (!loopback::address(host, port)) {
        std::fputs("usage: zav-bench-qtclient --to 127.x.y.z [--port N] [--period-ms MS] "
                   "[--seconds S] [--first-cycle-at EPOCH-SECONDS]\n"
                   "(loopback addresses only)\n",
                   stderr);
        return 2;
    }
    int qtArgc = 1; // the options above are not Qt's
    QApplication app(qtArgc, argv);
    QLabel window(QStringLiteral("0"));
    window.show();

    QTcpSocket link;
    long cycles = 0;
    const auto send = [&link](std::string_view request) {
        link.write(request.data(), qint64(request.size()));
        link.flush();
    };
    QObject::connect(&link, &QTcpSocket::connected, &link,
                     [&link] { link.setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    QObject::connect(&link, &QTcpSocket::readyRead, &link, [&] {
        const QByteArray reply = link.readAll();
        const chain::Step* step = chain::stepFor({reply.constData(), std::size_t(reply.size())});
        if (!step) {
            std::fprintf(stderr, "zav-bench-qtclient: unexpected reply %s\n",
                         stamp::escaped({reply.constData(), std::size_t(reply.size())}).c_str());
            QApplication::exit(1);
        } else if (!step->next.empty()) {
            send(step->next);
        } else {
            window.setText(QString::number(++cycles));
        }
    });
    QObject::connect(&link, &QTcpSocket::errorOccurred, &link, [&link] {
        std::fprintf(stderr, "zav-bench-qtclient: %s\n", qPrintable(link.errorString()));
        QApplication::exit(1);
    });

    // Precise: a coarse timer is moved onto the same grid as every other Qt program's,
    // the program's among them, and the bench keeps the clients' cycles apart.
    QTimer cycle;
    cycle.setTimerType(Qt::PreciseTimer);
    const auto startCycles = [&] {
        send(chain::CycleStart);
        cycle.start(periodMs);
    };
    QObject::connect(&cycle, &QTimer::timeout, &link, [&] { send(chain::CycleStart); });
    QObject::connect(&link, &QTcpSocket::connected, &cycle, [&] {
        if (const auto wait = stamp::ahead(firstCycleAt))
            QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(*wait),
                               Qt::PreciseTimer, &cycle, startCycles);
        else
            cycle.start(periodMs);
    });
    QTimer::singleShot(int(seconds * 1000), &link, [&] {
        cycle.stop();
        send("END");
        stamp::line(stamp::now(), "CYCLES", std::to_string(cycles));
        QApplication::quit();
    });
    link.connectToHost(QString::fromStdString(host), quint16(port));
    return QApplication::exec();
}
