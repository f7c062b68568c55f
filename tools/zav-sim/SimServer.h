#pragma once

#include "TrafficLog.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

class FaultSwitches;
class SimModule;
class SimSession;

// Listens where the module lives and hands every client to a session. A restart
// drops the clients and moves to the address written with the "DIP" requests,
// as long as that address is on this machine.
class SimServer : public QObject {
    Q_OBJECT
public:
    SimServer(SimModule& module, FaultSwitches& faults, QObject* parent = nullptr);

    // Refuses any address that is not a loopback one.
    bool listen(const QHostAddress& address, quint16 port, QString* error);
    void restart();
    // In a fleet: the tag of every line of this module and its clients.
    void setLogTag(const QString& tag) { log_.tag = tag; }

    QHostAddress address() const { return address_; }
    quint16 port() const { return port_; }

private:
    bool openServer(const QHostAddress& address, quint16 port, QString* error);
    void onNewConnection();
    QString where() const;

    SimModule& module_;
    FaultSwitches& faults_;
    QPointer<QTcpServer> server_;
    QList<QPointer<SimSession>> sessions_;
    QHostAddress address_;
    quint16 port_ = 0;
    int nextId_ = 1;
    QTimer driftTimer_;
    traffic::Source log_;
};
