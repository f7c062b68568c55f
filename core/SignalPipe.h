#pragma once

#include <QList>
#include <QObject>
#include <initializer_list>

class QSocketNotifier;

// POSIX signals as a signal of the event loop: the handler only writes the signal's
// number to a pipe (all it may safely do), the loop reads it. One instance at a time;
// the signals get their default action back when it goes.
class SignalPipe : public QObject {
    Q_OBJECT
public:
    SignalPipe(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    ~SignalPipe() override;
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    // False where no pipe could be made: the signals keep their default action.
    bool isActive() const { return notifier_ != nullptr; }

signals:
    // What arrived since the last time, each number once, in the order first seen.
    void received(const QList<int>& signalNumbers);

private:
    void readSignals();

    QList<int> handled_;
    QSocketNotifier* notifier_ = nullptr;
};
