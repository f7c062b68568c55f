#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// The service manager's notify protocol (sd_notify): READY=1 once configured and
// listening, STATUS= lines, and WATCHDOG=1 from the event loop at half the interval
// the manager asks for, so a loop that hangs gets the service restarted. Without
// NOTIFY_SOCKET every call does nothing.
class Notify : public QObject {
    Q_OBJECT
public:
    explicit Notify(QObject* parent = nullptr);

    void ready();
    void status(const QString& text);
    void stopping();

private:
    static void send(const QByteArray& message);

    QTimer watchdog_;
};
