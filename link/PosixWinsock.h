#pragma once

#include "link/HostLookup.h"
#include "link/SocketErrors.h"
#include "link/SocketHandle.h"
#include "link/SocketWatch.h"
#include "link/Winsock.h"

#include <QByteArray>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

// The system calls PosixWinsock makes on a connected or connecting socket. Tests put
// their own in place to answer the way a busy system may: interrupted, would block,
// partly written.
class SocketCalls {
public:
    SocketCalls() = default;
    SocketCalls(const SocketCalls&) = delete;
    SocketCalls& operator=(const SocketCalls&) = delete;
    virtual ~SocketCalls() = default;

    virtual int connect(SocketHandle fd, const sockaddr* to, socklen_t size);
    virtual ssize_t send(SocketHandle fd, const char* data, std::size_t size);
    virtual ssize_t recv(SocketHandle fd, char* data, std::size_t size);

    static SocketCalls& system();
};

// The TCP client on the platform's own sockets: a non-blocking socket that the event
// loop watches, for reading while connected and for writing while a connection attempt
// is pending or a send has been only partly taken; through a QSocketNotifier per
// direction unless the host gives watches of its own (a fleet's one epoll set). States:
//   0 closed, 4 resolving (a host name, not an address), 6 connecting, 7 connected,
//   8 the module closed the connection, 9 error.
// An orderly close by the module is state 8, held until the program calls close(); it
// never raises the error event. Every other failure, a reset by the module among them,
// is state 9, held until close(), plus the error event with the numbers of
// link/SocketErrors.h; a failure the system reports at once comes within connectTo().
// A connection attempt that has not connected within the connect time-out (20 s,
// the lookup included) is given up as a time-out. Each arrival of data is one read
// and one data-arrival event, with everything that has arrived: nothing is kept back
// or split. Requests go out at once (no Nagle delay).
class PosixWinsock : public Winsock {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DefaultConnectTimeout{20000};

    explicit PosixWinsock(QObject* parent = nullptr);
    explicit PosixWinsock(SocketCalls& calls, QObject* parent = nullptr);
    PosixWinsock(SocketCalls& calls, const SocketWatchFactory& watches, QObject* parent = nullptr);
    ~PosixWinsock() override;
    PosixWinsock(const PosixWinsock&) = delete;
    PosixWinsock& operator=(const PosixWinsock&) = delete;

    // Tests shorten the time-out instead of waiting 20 s.
    void setConnectTimeout(std::chrono::milliseconds timeout);

    int state() const override;
    void connectTo(const QString& remoteHost, quint16 remotePort) override;
    quint16 remotePort() const override;
    void close() override;
    void sendData(const QByteArray& data) override;
    QByteArray getData() override;
    bool takeArrivalHandler(const std::function<void()>& handler) override;

private:
    void onResolved(std::vector<SocketAddress> addresses);
    void attemptNext();
    void onWritable();
    void onReadable();
    void onConnectTimeout();
    void finishConnect();
    qsizetype sendSome(const QByteArray& bytes);
    void release();
    void dropSocket();
    void fail(const SocketError& error);

    SocketCalls& calls_;
    std::unique_ptr<SocketWatch> watch_;
    QTimer* connectTimer_;
    HostLookup lookup_;
    SocketHandle fd_ = InvalidSocket;
    int state_ = Closed;
    quint16 remotePort_ = 0;
    // The addresses of the host not yet tried, and why the last one failed.
    std::vector<SocketAddress> untried_;
    SocketError lastFailure_ = socketError(SocketFailure::Refused);
    QByteArray arrived_;
    std::function<void()> arrivalHandler_;
    QByteArray unsent_;
    // Counts closes, so that a read notices a handler that closed or reopened the socket.
    quint64 closes_ = 0;
};
