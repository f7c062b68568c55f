/*
 * Carries one TCP connection on a QTcpSocket and reports it in Winsock's state numbers and error
 * events. connectTo() starts the socket and a single-shot timer together; whichever of connection,
 * error or time-out comes first stops the attempt's clock. Failures go through describe() and
 * fail(), which record the outcome in heldState_. That record overrides the socket's live state
 * until close(), which connectTo() also calls first.
 */
#include "support/QtWinsock.h"

#include <QTcpSocket>
#include <QTimer>

QtWinsock::QtWinsock(QObject* parent)
    : Winsock(parent), socket_(new QTcpSocket(this)), connectTimer_(new QTimer(this)) {
    connectTimer_->setSingleShot(true);
    connectTimer_->setInterval(DefaultConnectTimeout);
    QObject::connect(connectTimer_, &QTimer::timeout, this, &QtWinsock::onConnectTimeout);
    QObject::connect(socket_, &QTcpSocket::connected, this, &QtWinsock::onConnected);
    QObject::connect(socket_, &QTcpSocket::errorOccurred, this, &QtWinsock::onError);
    // The count covers everything unread, so bytes left over from an earlier arrival are included
    // again.
    QObject::connect(socket_, &QTcpSocket::readyRead, this,
                     [this] { emit dataArrival(socket_->bytesAvailable()); });
}

// Holds for later attempts too, as connectTo() restarts the timer without setting an interval.
void QtWinsock::setConnectTimeout(std::chrono::milliseconds timeout) {
    connectTimer_->setInterval(timeout);
}

int QtWinsock::state() const {
    // Once aborted or closed by the module, the socket itself only reads as unconnected; the held
    // value keeps 8 or 9 visible.
    if (heldState_)
        return *heldState_;
    // Qt's own numbers differ (its 6 means closing); map each one explicitly.
    switch (socket_->state()) {
    case QAbstractSocket::HostLookupState:
        return ResolvingHost;
    case QAbstractSocket::ConnectingState:
        return Connecting;
    case QAbstractSocket::ConnectedState:
        return Connected;
    case QAbstractSocket::ClosingState:
        return ClosedByPeer;
    case QAbstractSocket::UnconnectedState:
    case QAbstractSocket::BoundState:
    case QAbstractSocket::ListeningState:
        break;
    }
    return Closed;
}

void QtWinsock::connectTo(const QString& remoteHost, quint16 remotePort) {
    close();
    // Written only here, so remotePort() still answers after close().
    remotePort_ = remotePort;
    // Runs before the socket starts, so that a failure raised inside connectToHost() finds the
    // timer going and stops it.
    connectTimer_->start();
    socket_->connectToHost(remoteHost, remotePort);
}

quint16 QtWinsock::remotePort() const {
    return remotePort_;
}

void QtWinsock::close() {
    connectTimer_->stop();
    heldState_.reset();
    socket_->abort();
}

void QtWinsock::sendData(const QByteArray& data) {
    socket_->write(data);
    // Hand the request to the system now rather than at the next event-loop pass.
    socket_->flush();
}

QByteArray QtWinsock::getData() {
    return socket_->readAll();
}

QtWinsock::ErrorInfo QtWinsock::describe(QAbstractSocket::SocketError error,
                                         const QString& systemText) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return socketError(SocketFailure::Refused);
    case QAbstractSocket::HostNotFoundError:
        return socketError(SocketFailure::HostNotFound);
    case QAbstractSocket::SocketTimeoutError:
        return socketError(SocketFailure::TimedOut);
    case QAbstractSocket::NetworkError:
        return socketError(SocketFailure::NetworkUnreachable);
    case QAbstractSocket::SocketAccessError:
        return socketError(SocketFailure::PermissionDenied);
    case QAbstractSocket::SocketResourceError:
        return socketError(SocketFailure::NoBufferSpace);
    // Only this branch uses systemText; the cases above report by their SocketFailure alone.
    default:
        return otherSocketError(systemText);
    }
}

void QtWinsock::onConnected() {
    connectTimer_->stop();
    // Each reply is answered at once by the next request: no Nagle delay.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

void QtWinsock::onError(QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError) {
        // The module's own close is a state, not an error.
        connectTimer_->stop();
        heldState_ = ClosedByPeer;
        return;
    }
    fail(describe(error, socket_->errorString()));
}

void QtWinsock::onConnectTimeout() {
    if (socket_->state() == QAbstractSocket::ConnectedState)
        return;
    // abort() raises no error of its own, hence the explicit fail().
    socket_->abort();
    fail(describe(QAbstractSocket::SocketTimeoutError, {}));
}

void QtWinsock::fail(const ErrorInfo& info) {
    connectTimer_->stop();
    // Set before the event: a handler then reads 9 from state(), and one that calls close() or
    // connectTo() does not have its reset overwritten afterwards.
    heldState_ = Error;
    emit errorOccurred(info.number, info.description);
}
