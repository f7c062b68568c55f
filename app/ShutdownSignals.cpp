#include "app/ShutdownSignals.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The self-pipe: [0] read by the event loop, [1] written by the handler.
std::array<int, 2> signalPipe{-1, -1};
constexpr std::array HandledSignals{SIGTERM, SIGINT};

extern "C" void onSignal(int signalNumber) {
    // Only async-signal-safe calls here; a full pipe already carries a pending request.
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

ShutdownSignals::ShutdownSignals(std::function<void()> shutdown, QObject* parent)
    : QObject(parent), shutdown_(std::move(shutdown)) {
    if (::pipe2(signalPipe.data(), O_CLOEXEC | O_NONBLOCK) == 0) {
        notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &ShutdownSignals::readSignal);
        setHandler(onSignal);
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &ShutdownSignals::commitData);
}

ShutdownSignals::~ShutdownSignals() {
    if (!notifier_)
        return;
    setHandler(SIG_DFL);
    for (int& fd : signalPipe) {
        ::close(fd);
        fd = -1;
    }
}

void ShutdownSignals::readSignal() {
    std::array<char, 16> bytes{};
    while (::read(signalPipe[0], bytes.data(), bytes.size()) > 0) {
    }
    shutdown_();
}

void ShutdownSignals::commitData(QSessionManager&) {
    shutdown_();
}
