#pragma once

#include "core/RuntimeError.h"
#include "link/Winsock.h"

#include <QStringList>
#include <optional>
#include <utility>

// A socket whose state the test sets. It records what was sent and closed, and the
// test delivers replies and errors as the real socket's events.
class FakeWinsock : public Winsock {
public:
    int state() const override { return socketState; }
    void connectTo(const QString& remoteHost, quint16 remotePort) override {
        if (connectFailure)
            throw *connectFailure;
        connectedHosts << remoteHost;
        port = remotePort;
        socketState = stateOnConnect;
    }
    quint16 remotePort() const override { return port; }
    void close() override {
        ++closeCount;
        socketState = Closed;
    }
    void sendData(const QByteArray& data) override { sent << QString::fromLatin1(data); }
    QByteArray getData() override { return std::exchange(arrived, {}); }

    // One data-arrival event carrying exactly this text.
    void deliver(const QByteArray& reply) {
        arrived = reply;
        emit dataArrival(reply.size());
    }
    void raiseError(int number, const QString& description) {
        emit errorOccurred(number, description);
    }

    int socketState = Closed;
    int stateOnConnect = Connecting;
    quint16 port = 0;
    QStringList connectedHosts;
    QStringList sent;
    int closeCount = 0;
    QByteArray arrived;
    // A host text the socket rejects at once.
    std::optional<RuntimeError> connectFailure;
};
