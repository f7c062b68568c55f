#pragma once

#include "link/SocketErrors.h"
#include "link/Winsock.h"

#include <QAbstractSocket>
#include <chrono>
#include <optional>

class QTcpSocket;
class QTimer;

// The TCP client over QTcpSocket, with the state numbers of Winsock:
//   0 closed, 4 resolving (host lookup), 6 connecting, 7 connected,
//   8 the module closed the connection, 9 error.
// A close by the module is state 8, held until the program calls close(); it never
// raises the error event (Qt reports a reset by the module the same way). Every other
// failure is state 9, held until close(), plus the error event with the numbers of
// link/SocketErrors.h. A connection attempt that has not connected within the connect
// time-out (20 s) is aborted and reported as a time-out.
//
// The program runs on PosixWinsock; this layer stays as the reference its tests are
// held against, and for platforms without a native one yet.
class QtWinsock : public Winsock {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DefaultConnectTimeout{20000};

    explicit QtWinsock(QObject* parent = nullptr);

    // Tests shorten the time-out instead of waiting 20 s.
    void setConnectTimeout(std::chrono::milliseconds timeout);

    int state() const override;
    void connectTo(const QString& remoteHost, quint16 remotePort) override;
    quint16 remotePort() const override;
    void close() override;
    void sendData(const QByteArray& data) override;
    QByteArray getData() override;

    using ErrorInfo = SocketError;
    // The number and description reported for a socket error.
    static ErrorInfo describe(QAbstractSocket::SocketError error, const QString& systemText);

private:
    void onConnected();
    void onError(QAbstractSocket::SocketError error);
    void onConnectTimeout();
    void fail(const ErrorInfo& info);

    QTcpSocket* socket_;
    QTimer* connectTimer_;
    quint16 remotePort_ = 0;
    // 8 or 9 once the connection has ended that way, until the program closes.
    std::optional<int> heldState_;
};
