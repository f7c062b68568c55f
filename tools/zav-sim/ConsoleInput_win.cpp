// The Windows build of ConsoleInput.cpp: standard input is no socket the event loop can
// watch there, so a thread of its own reads it line by line and hands each line to the
// event loop. Windows has no SIGHUP; the "restart" command does what it does.
#include "ConsoleInput.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <cstdio>
#include <string>
#include <thread>

namespace consoleinput {

void watchLines(QObject* owner, std::function<void(const QString&)> take) {
    // Lines go to the application object, which is there until the process ends; the
    // console itself may go first.
    QPointer<QObject> self(owner);
    std::thread([self, take = std::move(take)] {
        const auto hand = [&self, &take](const std::string& line) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, take, text = QString::fromStdString(line).trimmed()] {
                    if (self && !text.isEmpty())
                        take(text);
                },
                Qt::QueuedConnection);
        };
        char buffer[4096];
        std::string line;
        while (std::fgets(buffer, sizeof buffer, stdin)) {
            line += buffer;
            if (line.back() == '\n') {
                hand(line);
                line.clear();
            }
        }
        // Standard input is gone (closed, the null device): the emulator runs on.
        if (!line.empty())
            hand(line);
    }).detach();
}

// No SIGHUP here: the "restart" command stands in for it.
void watchHangup(QObject*, std::function<void()>) {}

} // namespace consoleinput
