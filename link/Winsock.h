#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

// The TCP client as the link uses it: a state number 0..9, asynchronous connect,
// close, send, read what has arrived, and the data-arrival and error events.
// PosixWinsock (link/PosixWinsock.h) is the program's, QtWinsock
// (tests/support/QtWinsock.h) the QTcpSocket layer it is held against; tests of the link
// use a fake.
class Winsock : public QObject {
    Q_OBJECT
public:
    // The state numbers the program shows (never Qt's own numbers).
    enum State : int {
        Closed = 0,
        Open = 1,
        Listening = 2,
        ConnectionPending = 3,
        ResolvingHost = 4,
        HostResolved = 5,
        Connecting = 6,
        Connected = 7,
        ClosedByPeer = 8,
        Error = 9,
    };

    using QObject::QObject;

    virtual int state() const = 0;
    // Starts an asynchronous attempt and returns at once.
    virtual void connectTo(const QString& remoteHost, quint16 remotePort) = 0;
    virtual quint16 remotePort() const = 0;
    // Closes at once in any state; the state becomes 0.
    virtual void close() = 0;
    // The characters as single bytes, nothing added.
    virtual void sendData(const QByteArray& data) = 0;
    // Everything that has arrived since the last read: one read is one reply.
    virtual QByteArray getData() = 0;
    // Takes a handler called on each data arrival in place of the signal, where the
    // layer can (true): a fleet's thousand links then skip a signal's dispatch each
    // reply. An empty handler gives the arrivals back to the signal. A layer that says
    // false has its owner connect to the signal instead.
    virtual bool takeArrivalHandler(const std::function<void()>& /*handler*/) { return false; }

signals:
    void dataArrival(qint64 bytesTotal);
    void errorOccurred(int number, const QString& description);
};
