#pragma once

#include <QString>
#include <functional>

class QObject;

// How the console's lines and restarts reach the event loop on this system. Nothing is
// handed on once `owner` is gone.
namespace consoleinput {

// Hands each line of standard input, trimmed and not empty, to `take` in the event loop.
void watchLines(QObject* owner, std::function<void(const QString&)> take);

// Calls `restart` in the event loop on each SIGHUP, where the system has one.
void watchHangup(QObject* owner, std::function<void()> restart);

} // namespace consoleinput
