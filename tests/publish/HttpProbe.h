#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>

// One request over a raw socket, as a scraper or a stray client sends it, and the
// reply read until the server closes; from a given local address where one is named.
struct HttpReply {
    int status = 0;  // 0: no reply
    QByteArray head; // the status line and the headers, without the blank line
    QByteArray body;
};

inline HttpReply httpExchange(const QString& host, quint16 port, const QByteArray& request,
                              int timeoutMs = 10000, const QString& from = {}) {
    QTcpSocket socket;
    if (!from.isEmpty())
        socket.bind(QHostAddress(from));
    socket.connectToHost(QHostAddress(host), port);
    if (!socket.waitForConnected(timeoutMs))
        return {};
    socket.write(request);
    QByteArray raw;
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < timeoutMs) {
        socket.waitForReadyRead(100);
        raw += socket.readAll();
    }
    raw += socket.readAll();
    HttpReply reply;
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    const QList<QByteArray> statusLine = raw.left(raw.indexOf("\r\n")).split(' ');
    if (statusLine.size() >= 2 && statusLine.front().startsWith("HTTP/"))
        reply.status = statusLine.at(1).toInt();
    reply.head = headEnd < 0 ? raw : raw.left(headEnd);
    reply.body = headEnd < 0 ? QByteArray() : raw.mid(headEnd + 4);
    return reply;
}

inline HttpReply httpGet(const QString& host, quint16 port, const QByteArray& target,
                         const QByteArray& method = "GET", const QByteArray& headers = {},
                         const QString& from = {}) {
    return httpExchange(host, port,
                        method + ' ' + target + " HTTP/1.0\r\nHost: " + host.toLatin1() + "\r\n" +
                            headers + "\r\n",
                        10000, from);
}
