#pragma once

#include "link/SocketHandle.h"

#include <functional>
#include <memory>

class QObject;

// Tells a socket's owner when its socket can be read or written, for as long as the
// owner asks: a handler runs each time the event loop finds the socket ready, once per
// pass while it stays ready. A watch lives no longer than its owner.
class SocketWatch {
public:
    struct Handlers {
        std::function<void()> readable;
        std::function<void()> writable;
    };

    SocketWatch() = default;
    SocketWatch(const SocketWatch&) = delete;
    SocketWatch& operator=(const SocketWatch&) = delete;
    virtual ~SocketWatch() = default;

    // The socket watched from now on, with neither direction asked for; InvalidSocket
    // watches none. Called before the old socket is closed, so nothing is left
    // watching a number the system may hand out again.
    virtual void setSocket(SocketHandle socket) = 0;
    virtual void setReadEnabled(bool enabled) = 0;
    virtual void setWriteEnabled(bool enabled) = 0;
};

// Makes the watch of one socket; `owner` is the socket layer, parent of anything the
// watch puts on its event loop.
using SocketWatchFactory =
    std::function<std::unique_ptr<SocketWatch>(QObject& owner, SocketWatch::Handlers handlers)>;

// A QSocketNotifier per direction: the event loop polls each socket itself. Right for
// a few sockets; its cost grows with every socket the loop holds.
std::unique_ptr<SocketWatch> makeNotifierWatch(QObject& owner, SocketWatch::Handlers handlers);
