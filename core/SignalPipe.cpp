/*
 * Carries POSIX signals into the event loop through a pipe: the handler writes one byte per
 * signal, the notifier wakes the loop, and readSignals drains the pipe and reports the distinct
 * numbers in one emission. The descriptors sit at file scope because a plain C handler has no
 * object to reach them through.
 */
#include "core/SignalPipe.h"

#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The self-pipe: [0] read by the event loop, [1] written by the handler.
std::array<int, 2> signalPipe{-1, -1};

extern "C" void onSignal(int signalNumber) {
    // A full pipe already carries a pending request.
    const char byte = char(signalNumber);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void setHandler(const QList<int>& signalNumbers, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : signalNumbers)
        ::sigaction(signalNumber, &action, nullptr);
}
} // namespace

SignalPipe::SignalPipe(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent), handled_(signalNumbers) {
    // Made before the handlers are installed, so they have a descriptor to write to. Non-blocking
    // keeps a handler from hanging on a full pipe and lets the read loop end once the pipe is
    // empty.
    if (::pipe2(signalPipe.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalPipe::readSignals);
    setHandler(handled_, onSignal);
}

SignalPipe::~SignalPipe() {
    if (!notifier_)
        return;
    // The default action returns before the descriptors close; otherwise a late signal would write
    // to a closed or reused number.
    setHandler(handled_, SIG_DFL);
    for (int& fd : signalPipe) {
        ::close(fd);
        fd = -1;
    }
}

void SignalPipe::readSignals() {
    std::array<char, 16> bytes{};
    QList<int> arrived;
    ssize_t got = 0;
    while ((got = ::read(signalPipe[0], bytes.data(), bytes.size())) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            const int signalNumber = static_cast<unsigned char>(bytes.at(std::size_t(i)));
            if (!arrived.contains(signalNumber))
                arrived.append(signalNumber);
        }
    }
    if (!arrived.isEmpty())
        emit received(arrived);
}
