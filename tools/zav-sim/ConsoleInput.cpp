/*
 * Turns standard input and SIGHUP into callbacks that run in the Qt event loop. Input bytes gather
 * in a buffer until a newline completes a line; a signal travels as one byte through a socket
 * pair, so the restart itself runs outside the handler.
 */
#include "ConsoleInput.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler may only write to a descriptor; the event loop reads the other end.
// Close-on-exec: no program started from the emulator holds its ends.
int hangupPipe[2] = {-1, -1};

void onSighup(int) {
    const char byte = 'h';
    [[maybe_unused]] const auto written = ::write(hangupPipe[0], &byte, 1);
}

void readLines(QSocketNotifier& input, QByteArray& pending,
               const std::function<void(const QString&)>& take) {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // A descriptor at its end stays readable, so an enabled notifier would fire without pause.
    if (n <= 0) {
        // Standard input is gone (closed, /dev/null): the emulator runs on.
        input.setEnabled(false);
        return;
    }
    // A read may end mid-line: "sta" waits here until "te\n" arrives. Decoding only whole lines
    // also keeps split UTF-8 characters intact.
    pending.append(buffer, n);
    qsizetype end = 0;
    while ((end = pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending.left(end)).trimmed();
        pending.remove(0, end + 1);
        if (!line.isEmpty()) {
            take(line);
        }
    }
}

} // namespace

namespace consoleinput {

void watchLines(QObject* owner, std::function<void(const QString&)> take) {
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, owner);
    QObject::connect(input, &QSocketNotifier::activated, owner,
                     [input, take = std::move(take), pending = QByteArray()]() mutable {
                         readLines(*input, pending, take);
                     });
}

void watchHangup(QObject* owner, std::function<void()> restart) {
    // Without the pair no handler is installed, and SIGHUP keeps its previous effect.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, hangupPipe) != 0) {
        return;
    }
    auto* hangup = new QSocketNotifier(hangupPipe[1], QSocketNotifier::Read, owner);
    QObject::connect(hangup, &QSocketNotifier::activated, owner, [restart = std::move(restart)] {
        char byte = 0;
        // Takes one byte per activation; bytes still queued trigger the notifier again, each with
        // its own restart.
        [[maybe_unused]] const auto got = ::read(hangupPipe[1], &byte, 1);
        restart();
    });
    // Installed last, when the descriptor the handler writes to exists.
    struct sigaction action {};
    action.sa_handler = onSighup;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGHUP, &action, nullptr);
}

} // namespace consoleinput
