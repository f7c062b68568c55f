// The Windows build of FeedInput.cpp: an anonymous pipe is nothing the event loop can
// watch there, so a thread of its own reads it and hands each piece to the event loop.
#include "trend/FeedInput.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <thread>
#include <windows.h>

namespace feedinput {

void watch(QObject* owner, std::function<void(QByteArrayView)> take, std::function<void()> ended) {
    // Pieces go to the application object, which is there until the process ends; the
    // owner may go first.
    QPointer<QObject> self(owner);
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    std::thread([self, input, take = std::move(take), ended = std::move(ended)] {
        char buffer[65536];
        DWORD got = 0;
        // Read as it is: no text mode's line-end translation.
        while (::ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, take, bytes = QByteArray(buffer, qsizetype(got))] {
                    if (self)
                        take(bytes);
                },
                Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, ended] {
                if (self)
                    ended();
            },
            Qt::QueuedConnection);
    }).detach();
}

} // namespace feedinput
