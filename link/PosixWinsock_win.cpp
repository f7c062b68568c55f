// The Windows build of PosixWinsock: the same socket layer on Winsock2. The event loop's
// notifiers stand for Winsock's network events: connect done (failed or not) and room to
// write wake the write notifier, data and the peer's close wake the read notifier.
#include "link/PosixWinsock.h"

#include <QTimer>
#include <algorithm>
#include <climits>
#include <utility>

namespace {

// Winsock needs its start-up once per process before any call; the program never
// gives it back, the process end does.
void startWinsock() {
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

QString systemText(int error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString out = length ? QString::fromWCharArray(text, int(length)).trimmed()
                         : QStringLiteral("Winsock error %1").arg(error);
    ::LocalFree(text);
    return out;
}

// The program's numbers are Winsock's own; where POSIX folds several reasons into one
// number, these fold the same way, so both builds show the same event.
SocketError winsockError(int error) {
    switch (error) {
    case WSAECONNREFUSED:
        return socketError(SocketFailure::Refused);
    case WSAEACCES:
        return socketError(SocketFailure::PermissionDenied);
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAENETDOWN:
    case WSAEHOSTDOWN:
        return socketError(SocketFailure::NetworkUnreachable);
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETRESET:
    case WSAESHUTDOWN:
        return socketError(SocketFailure::ResetByPeer);
    case WSAETIMEDOUT:
        return socketError(SocketFailure::TimedOut);
    case WSAENOBUFS:
    case WSAEMFILE:
    case WSA_NOT_ENOUGH_MEMORY:
        return socketError(SocketFailure::NoBufferSpace);
    default:
        return otherSocketError(systemText(error));
    }
}

int lastError() {
    return ::WSAGetLastError();
}

// The failure the socket holds, 0 for none.
int pendingError(SOCKET socket) {
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
        return lastError();
    return error;
}

} // namespace

int SocketCalls::connect(SocketHandle fd, const sockaddr* to, socklen_t size) {
    return ::connect(fd, to, size);
}

ssize_t SocketCalls::send(SocketHandle fd, const char* data, std::size_t size) {
    // Winsock takes an int; the rest goes in a later call, as with any partial send.
    return ::send(fd, data, int(std::min<std::size_t>(size, INT_MAX)), 0);
}

ssize_t SocketCalls::recv(SocketHandle fd, char* data, std::size_t size) {
    return ::recv(fd, data, int(std::min<std::size_t>(size, INT_MAX)), 0);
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
    startWinsock();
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
        // Not inherited by programs the desktop starts (the system-information program).
        fd_ = ::WSASocketW(address.family(), SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                           WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
        if (fd_ == InvalidSocket) {
            lastFailure_ = winsockError(lastError());
            continue;
        }
        u_long nonBlocking = 1;
        ::ioctlsocket(fd_, FIONBIO, &nonBlocking);
        // Each reply is answered at once by the next request: no Nagle delay.
        const BOOL on = TRUE;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
        if (calls_.connect(fd_, address.get(), address.size) == 0) {
            finishConnect();
            return;
        }
        int error = lastError();
        // A refusal on the same machine may be settled already; the notifier, which
        // starts watching only on the next pass of the event loop, would not hear of it.
        if (error == WSAEWOULDBLOCK || error == WSAEINPROGRESS)
            error = pendingError(fd_);
        // The attempt goes on; the socket says when it is done through the write
        // notifier, whichever way it ends.
        if (error == 0) {
            watch_->setSocket(fd_);
            watch_->setWriteEnabled(true);
            return;
        }
        lastFailure_ = winsockError(error);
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
    int error = pendingError(fd_);
    if (error == 0) {
        // A failed attempt may leave no error behind: a socket with no peer has not
        // connected.
        sockaddr_storage peer{};
        int peerSize = sizeof peer;
        if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0) {
            finishConnect();
            return;
        }
        error = WSAECONNREFUSED;
    }
    lastFailure_ = winsockError(error);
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
            // A reset may end in an empty read with the reset left in the socket's
            // error (so wine reports it): that is no orderly close.
            error = pendingError(fd_);
            peerClosed = error == 0;
        } else if (const int e = lastError(); e == WSAEINTR) {
            continue;
        } else if (e != WSAEWOULDBLOCK) {
            error = e;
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
        fail(winsockError(error));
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
        const int error = lastError();
        if (error == WSAEINTR)
            continue;
        if (error == WSAEWOULDBLOCK)
            break;
        fail(winsockError(error));
        return -1;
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
    // The watch lets go of the socket before it is closed, so no event of the old
    // socket reaches a new one that gets the same handle.
    watch_->setSocket(InvalidSocket);
    if (fd_ != InvalidSocket) {
        ::closesocket(fd_);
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
