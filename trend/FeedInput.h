#pragma once

#include <QByteArrayView>
#include <functional>

class QObject;

// How the trend window's process reads its feed from standard input on this system.
// Nothing is handed on once `owner` is gone.
namespace feedinput {

// Hands each piece of standard input to `take` in the event loop, and calls `ended`
// once when it is closed: the program has ended or closed the window's feed.
void watch(QObject* owner, std::function<void(QByteArrayView)> take, std::function<void()> ended);

} // namespace feedinput
