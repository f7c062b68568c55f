#include "link/PosixWinsock.h"

#include "link/SystemSocket.h"

#include <QTimer>
#include <memory>
#include <utility>

namespace {
constexpr std::size_t ReadChunk = 16384;

// Where reads land: one area for all of a thread's sockets, not one each (a fleet of
// ten thousand would hold 160 MiB for it) and not deep on the stack under the reply's
// handler. A read is copied out before any handler runs, so none can find it in use.
char* readArea() {
    thread_local const auto area = std::make_unique_for_overwrite<char[]>(ReadChunk);
    return area.get();
}
} // namespace

int SocketCalls::connect(SocketHandle fd, const sockaddr* to, socklen_t size) {
    return ::connect(fd, to, size);
}

ssize_t SocketCalls::send(SocketHandle fd, const char* data, std::size_t size) {
    return sendBytes(fd, data, size);
}

ssize_t SocketCalls::recv(SocketHandle fd, char* data, std::size_t size) {
    return receiveBytes(fd, data, size);
}

SocketCalls& SocketCalls::system() {
    static SocketCalls calls;
    return calls;
}

PosixWinsock::PosixWinsock(QObject* parent) : PosixWinsock(SocketCalls::system(), parent) {}

PosixWinsock::PosixWinsock(SocketCalls& calls, QObject* parent)
    : PosixWinsock(calls, makeNotifierWatch, parent) {}

PosixWinsock::PosixWinsock(SocketCalls& calls, const SocketWatchFactory& watches, QObject* parent)
    : Winsock(parent), calls_(calls),
      watch_(watches(*this, {[this] { onReadable(); }, [this] { onWritable(); }})),
      connectTimer_(new QTimer(this)), lookup_(*this) {
    startSockets();
    connectTimer_->setSingleShot(true);
    connectTimer_->setInterval(DefaultConnectTimeout);
    QObject::connect(connectTimer_, &QTimer::timeout, this, &PosixWinsock::onConnectTimeout);
}

PosixWinsock::~PosixWinsock() {
    release();
}

void PosixWinsock::setConnectTimeout(std::chrono::milliseconds timeout) {
    connectTimer_->setInterval(timeout);
}

int PosixWinsock::state() const {
    return state_;
}

quint16 PosixWinsock::remotePort() const {
    return remotePort_;
}

void PosixWinsock::connectTo(const QString& remoteHost, quint16 remotePort) {
    close();
    remotePort_ = remotePort;
    connectTimer_->start();
    if (const auto address = numericAddress(remoteHost, remotePort)) {
        untried_ = {*address};
        attemptNext();
        return;
    }
    state_ = ResolvingHost;
    lookup_.start(remoteHost, remotePort, [this](std::vector<SocketAddress> addresses) {
        onResolved(std::move(addresses));
    });
}

void PosixWinsock::onResolved(std::vector<SocketAddress> addresses) {
    if (addresses.empty()) {
        fail(socketError(SocketFailure::HostNotFound));
        return;
    }
    untried_ = std::move(addresses);
    attemptNext();
}

// Tries the host's addresses in order until one connects or is pending; the failure
// of the last one is the one reported.
void PosixWinsock::attemptNext() {
    state_ = Connecting;
    while (!untried_.empty()) {
        const SocketAddress address = untried_.front();
        untried_.erase(untried_.begin());
        fd_ = openSocket(address.family());
        if (fd_ == InvalidSocket) {
            lastFailure_ = systemSocketError(lastSocketError());
            continue;
        }
        // Each reply is answered at once by the next request: no Nagle delay.
        setNoDelay(fd_);
        if (calls_.connect(fd_, address.get(), address.size) == 0) {
            finishConnect();
            return;
        }
        const std::optional<int> failure = connectFailure(fd_);
        // The attempt goes on; the socket says when it is done by becoming writable,
        // whichever way it ends.
        if (!failure) {
            watch_->setSocket(fd_);
            watch_->setWriteEnabled(true);
            return;
        }
        lastFailure_ = systemSocketError(*failure);
        dropSocket();
    }
    fail(lastFailure_);
}

void PosixWinsock::onWritable() {
    if (state_ == Connected) {
        const qsizetype sent = sendSome(unsent_);
        if (sent == unsent_.size()) {
            unsent_.clear();
            watch_->setWriteEnabled(false);
        } else if (sent >= 0) {
            unsent_.remove(0, sent);
        }
        return;
    }
    if (state_ != Connecting)
        return;
    const int error = connectOutcome(fd_);
    if (error == 0) {
        finishConnect();
        return;
    }
    lastFailure_ = systemSocketError(error);
    dropSocket();
    attemptNext();
}

void PosixWinsock::finishConnect() {
    connectTimer_->stop();
    untried_.clear();
    state_ = Connected;
    // Read from now on; written only while a send is unfinished.
    watch_->setSocket(fd_);
    watch_->setReadEnabled(true);
}

void PosixWinsock::onReadable() {
    // Everything there is now, however much: one read is one reply.
    bool peerClosed = false;
    int error = 0;
    bool arrived = false;
    char* const chunk = readArea();
    for (;;) {
        const ssize_t n = calls_.recv(fd_, chunk, ReadChunk);
        if (n > 0) {
            arrived_.append(chunk, n);
            arrived = true;
            if (std::size_t(n) < ReadChunk)
                break;
            continue;
        }
        if (n == 0) {
            error = emptyReadFailure(fd_);
            peerClosed = error == 0;
        } else if (const int e = lastSocketError(); interrupted(e)) {
            continue;
        } else if (!wouldBlock(e)) {
            error = e;
        }
        break;
    }
    const quint64 closes = closes_;
    if (arrived) {
        if (arrivalHandler_)
            arrivalHandler_();
        else
            emit dataArrival(arrived_.size());
    }
    // The handler may have closed the socket, or opened a new one.
    if (closes != closes_)
        return;
    if (peerClosed) {
        // The module's own close is a state, not an error; what it sent before is kept.
        release();
        unsent_.clear();
        state_ = ClosedByPeer;
    } else if (error != 0) {
        fail(systemSocketError(error));
    }
}

void PosixWinsock::onConnectTimeout() {
    if (state_ != Connecting && state_ != ResolvingHost)
        return;
    fail(socketError(SocketFailure::TimedOut));
}

void PosixWinsock::close() {
    ++closes_;
    release();
    untried_.clear();
    arrived_.clear();
    unsent_.clear();
    state_ = Closed;
}

void PosixWinsock::sendData(const QByteArray& data) {
    if (state_ != Connected)
        return;
    // Behind bytes still waiting, so the module gets everything in order.
    if (!unsent_.isEmpty()) {
        unsent_ += data;
        return;
    }
    const qsizetype sent = sendSome(data);
    if (sent >= 0 && sent < data.size()) {
        unsent_ = data.mid(sent);
        watch_->setWriteEnabled(true);
    }
}

// Hands the system as much of the bytes as it takes now: how many, or -1 once the
// link has failed.
qsizetype PosixWinsock::sendSome(const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            calls_.send(fd_, bytes.constData() + sent, std::size_t(bytes.size() - sent));
        if (n >= 0) {
            sent += n;
            continue;
        }
        const int error = lastSocketError();
        if (interrupted(error))
            continue;
        if (wouldBlock(error))
            break;
        fail(systemSocketError(error));
        return -1;
    }
    return sent;
}

bool PosixWinsock::takeArrivalHandler(const std::function<void()>& handler) {
    arrivalHandler_ = handler;
    return true;
}

QByteArray PosixWinsock::getData() {
    return std::exchange(arrived_, {});
}

// Ends the attempt or connection under way; the state is the caller's.
void PosixWinsock::release() {
    connectTimer_->stop();
    lookup_.cancel();
    dropSocket();
}

void PosixWinsock::dropSocket() {
    // The watch lets go of the socket before it is closed, so no event of the old
    // socket reaches a new one that gets the same handle.
    watch_->setSocket(InvalidSocket);
    if (fd_ != InvalidSocket) {
        closeSocket(fd_);
        fd_ = InvalidSocket;
    }
}

void PosixWinsock::fail(const SocketError& error) {
    release();
    untried_.clear();
    unsent_.clear();
    state_ = Error;
    emit errorOccurred(error.number, error.description);
}
