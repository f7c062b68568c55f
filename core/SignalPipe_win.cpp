#include "core/SignalPipe.h"

#include <QMetaObject>
#include <csignal>
#include <mutex>
#include <windows.h>

// Windows sends a console program control events, not signals: Ctrl+C stands for
// SIGINT, Ctrl+Break, closing the console, logging off and shutting down for SIGTERM.
// The system runs the handler on a thread of its own; the number reaches the event loop
// as a queued call, as the pipe's bytes do elsewhere.
namespace {
std::mutex guard;
SignalPipe* current = nullptr;
QList<int> handledNumbers;
// Set once the instance is gone, that is once the program has shut down.
HANDLE finished = nullptr;

int signalFor(DWORD event) {
    return event == CTRL_C_EVENT ? SIGINT : SIGTERM;
}

BOOL WINAPI onControl(DWORD event) {
    const int signalNumber = signalFor(event);
    {
        const std::lock_guard lock(guard);
        if (!current || !handledNumbers.contains(signalNumber))
            return FALSE;
        SignalPipe* pipe = current;
        QMetaObject::invokeMethod(
            pipe, [pipe, signalNumber] { emit pipe->received({signalNumber}); },
            Qt::QueuedConnection);
    }
    // After these the system ends the process as soon as the handler returns (or after
    // about 5 s): wait for the shutdown to finish first.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        ::WaitForSingleObject(finished, 4500);
    return TRUE;
}
} // namespace

SignalPipe::SignalPipe(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent), handled_(signalNumbers) {
    {
        const std::lock_guard lock(guard);
        current = this;
        handledNumbers = handled_;
        if (!finished)
            finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ::ResetEvent(finished);
    }
    ::SetConsoleCtrlHandler(onControl, TRUE);
}

SignalPipe::~SignalPipe() {
    ::SetConsoleCtrlHandler(onControl, FALSE);
    const std::lock_guard lock(guard);
    current = nullptr;
    handledNumbers.clear();
    ::SetEvent(finished);
}

void SignalPipe::readSignals() {}
