#pragma once

#include "FaultSwitches.h"
#include "TrafficLog.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

class SimModule;

// One client connection: greets, answers each request through the module, shapes
// the reply through the fault switches and writes it out in order.
class SimSession : public QObject {
    Q_OBJECT
public:
    SimSession(QTcpSocket* socket, int id, SimModule& module, FaultSwitches& faults,
               traffic::Source log, QObject* parent);

    void greet();
    // Gone at once, nothing more written (a restart of the module).
    void drop(const QString& reason);

signals:
    void finished();

private:
    void onReadyRead();
    void answer(const QByteArray& request);
    void queue(const FaultSwitches::Delivery& delivery, bool countsAsReply);
    void pump();
    void closeWhenSent(const QString& reason);
    void onDisconnected();

    QPointer<QTcpSocket> socket_;
    const int id_;
    SimModule& module_;
    FaultSwitches& faults_;
    const traffic::Source log_;
    struct Segment {
        QByteArray bytes;
        bool pauseBefore = false; // the later part of a split reply
    };
    QList<Segment> outbox_;
    bool waiting_ = false;
    int replies_ = 0;
    QString closeReason_; // set: close once the outbox is empty, read nothing more
    bool ended_ = false;
};
