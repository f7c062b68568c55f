#include "link/PosixWinsock.h"

#include <QTimer>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

// The system's reasons, in the numbers the program has always shown for them.
SocketError errnoError(int error) {
    switch (error) {
    case ECONNREFUSED:
    case EINVAL: // a route that drops everything
        return socketError(SocketFailure::Refused);
    case EACCES:
    case EPERM:
        return socketError(SocketFailure::PermissionDenied);
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
        return socketError(SocketFailure::NetworkUnreachable);
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
        return socketError(SocketFailure::ResetByPeer);
    case ETIMEDOUT:
        return socketError(SocketFailure::TimedOut);
    case ENOBUFS:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
        return socketError(SocketFailure::NoBufferSpace);
    default:
        return otherSocketError(QString::fromLocal8Bit(std::strerror(error)));
    }
}

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

} // namespace

int SocketCalls::connect(int fd, const sockaddr* to, socklen_t size) {
    return ::connect(fd, to, size);
}

ssize_t SocketCalls::send(int fd, const char* data, std::size_t size) {
    // A module that has gone must not end the program with SIGPIPE.
    return ::send(fd, data, size, MSG_NOSIGNAL);
}

ssize_t SocketCalls::recv(int fd, char* data, std::size_t size) {
    return ::recv(fd, data, size, 0);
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
        fd_ = ::socket(address.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            lastFailure_ = errnoError(errno);
            continue;
        }
        // Each reply is answered at once by the next request: no Nagle delay.
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (calls_.connect(fd_, address.get(), address.size) == 0) {
            finishConnect();
            return;
        }
        // Interrupted, the attempt goes on by itself; either way the socket says when
        // it is done by becoming writable.
        if (errno == EINPROGRESS || errno == EINTR) {
            watch_->setSocket(fd_);
            watch_->setWriteEnabled(true);
            return;
        }
        lastFailure_ = errnoError(errno);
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
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    if (error == 0) {
        finishConnect();
        return;
    }
    lastFailure_ = errnoError(error);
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
    for (;;) {
        const ssize_t n = calls_.recv(fd_, chunk_.data(), chunk_.size());
        if (n > 0) {
            arrived_.append(chunk_.data(), n);
            arrived = true;
            if (std::size_t(n) < chunk_.size())
                break;
            continue;
        }
        if (n == 0) {
            peerClosed = true;
        } else if (errno == EINTR) {
            continue;
        } else if (!wouldBlock(errno)) {
            error = errno;
        }
        break;
    }
    const quint64 closes = closes_;
    if (arrived)
        emit dataArrival(arrived_.size());
    // The handler may have closed the socket, or opened a new one.
    if (closes != closes_)
        return;
    if (peerClosed) {
        // The module's own close is a state, not an error; what it sent before is kept.
        release();
        unsent_.clear();
        state_ = ClosedByPeer;
    } else if (error != 0) {
        fail(errnoError(error));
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
        } else if (errno == EINTR) {
            continue;
        } else if (wouldBlock(errno)) {
            break;
        } else {
            fail(errnoError(errno));
            return -1;
        }
    }
    return sent;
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
    watch_->setSocket(InvalidSocket);
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void PosixWinsock::fail(const SocketError& error) {
    release();
    untried_.clear();
    unsent_.clear();
    state_ = Error;
    emit errorOccurred(error.number, error.description);
}
