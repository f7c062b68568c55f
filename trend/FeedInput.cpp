/*
 * Turns readiness of standard input into calls in the event loop: a notifier parented to the owner
 * fires when there is something to read, and each firing makes one read, which is either handed on
 * or ends the watch.
 */
#include "trend/FeedInput.h"

#include <QObject>
#include <QSocketNotifier>
#include <cerrno>
#include <unistd.h>

namespace feedinput {

void watch(QObject* owner, std::function<void(QByteArrayView)> take, std::function<void()> ended) {
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, owner);
    QObject::connect(input, &QSocketNotifier::activated, owner,
                     [input, take = std::move(take), ended = std::move(ended)] {
                         char buffer[65536];
                         ssize_t n = 0;
                         do {
                             // One read per activation: a second could block the event loop on an
                             // empty pipe.
                             n = ::read(STDIN_FILENO, buffer, sizeof buffer);
                         } while (n < 0 && errno == EINTR);
                         if (n > 0) {
                             take(QByteArrayView(buffer, n));
                             return;
                         }
                         // A closed input stays readable, so a notifier left enabled would fire
                         // again and again, calling ended each time.
                         input->setEnabled(false);
                         ended();
                     });
}

} // namespace feedinput
