#pragma once

#include <QObject>

class QSocketNotifier;

// SIGHUP, SIGTERM and SIGINT as signals of the event loop: the handler only writes the
// signal's number to a pipe, the loop reads it. One instance at a time; the signals get
// their default action back when it goes.
class SignalPipe : public QObject {
    Q_OBJECT
public:
    explicit SignalPipe(QObject* parent = nullptr);
    ~SignalPipe() override;
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

signals:
    void reload();
    void terminate();

private:
    void readSignals();

    QSocketNotifier* notifier_ = nullptr;
};
