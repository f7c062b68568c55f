#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

// Requests written as bytes to a console that runs in the test's own thread, and its
// answers read back whole.
struct Reply {
    int status = 0;
    QByteArray head;
    QByteArray body;
    bool closed = false;
};

// What the console answers to the request as written, read until it has sent the
// announced body or closed the connection.
inline Reply exchangeWith(const QString& host, quint16 port, const QByteArray& request,
                          const QString& from = {}) {
    QTcpSocket socket;
    if (!from.isEmpty())
        socket.bind(QHostAddress(from));
    // The console runs in this thread: waiting keeps its events going.
    socket.connectToHost(host, port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 30000))
        return {};
    socket.write(request);
    QByteArray all;
    Reply reply;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        const qsizetype end = all.indexOf("\r\n\r\n");
        if (end >= 0) {
            reply.head = all.left(end);
            const int length = [&] {
                for (const QByteArray& line : reply.head.split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        return line.mid(15).trimmed().toInt();
                return 0;
            }();
            if (all.size() >= end + 4 + length) {
                reply.body = all.mid(end + 4, length);
                break;
            }
        }
        if (socket.state() != QAbstractSocket::ConnectedState && !socket.bytesAvailable()) {
            reply.closed = true;
            break;
        }
        (void)QTest::qWaitFor(
            [&] {
                return socket.bytesAvailable() > 0 ||
                       socket.state() != QAbstractSocket::ConnectedState;
            },
            500);
        all += socket.readAll();
    }
    const QList<QByteArray> status = reply.head.split(' ');
    reply.status = status.size() > 1 ? status.at(1).toInt() : 0;
    return reply;
}

inline QByteArray get(const QByteArray& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: zav\r\nConnection: close\r\n\r\n";
}

inline QByteArray header(const Reply& reply, const QByteArray& name) {
    for (const QByteArray& line : reply.head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}
