#include "core/SignalPipe.h"

#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// [0] read by the event loop, [1] written by the handler.
std::array<int, 2> signalPipe{-1, -1};
constexpr std::array HandledSignals{SIGHUP, SIGTERM, SIGINT};

extern "C" void onSignal(int signalNumber) {
    const char byte = char(signalNumber);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void setHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : HandledSignals)
        ::sigaction(signalNumber, &action, nullptr);
}
} // namespace

SignalPipe::SignalPipe(QObject* parent) : QObject(parent) {
    if (::pipe2(signalPipe.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalPipe::readSignals);
    setHandler(onSignal);
}

SignalPipe::~SignalPipe() {
    if (!notifier_)
        return;
    setHandler(SIG_DFL);
    for (int& fd : signalPipe) {
        ::close(fd);
        fd = -1;
    }
}

void SignalPipe::readSignals() {
    std::array<char, 16> bytes{};
    bool reloadAsked = false;
    bool terminateAsked = false;
    ssize_t got = 0;
    while ((got = ::read(signalPipe[0], bytes.data(), bytes.size())) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            if (bytes.at(std::size_t(i)) == char(SIGHUP))
                reloadAsked = true;
            else
                terminateAsked = true;
        }
    }
    // Several reloads queued up read the file once; an end asked for wins.
    if (terminateAsked)
        emit terminate();
    else if (reloadAsked)
        emit reload();
}
