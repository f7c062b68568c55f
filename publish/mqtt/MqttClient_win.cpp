/*
 * Windows counterpart of the client helpers: it creates and configures a libmosquitto client,
 * pumps it one step at a time and turns its result codes into text. The functions have the same
 * signatures and contracts as the POSIX ones, so linking both sets would define them twice, and a
 * change to the shared set-up has to be made in each. What differs is the wait, done here directly
 * with WSAPoll, and the error text, which must tell Winsock numbers from C runtime errno values.
 */
#include "publish/mqtt/MqttClient.h"
#include "publish/mqtt/MqttSettings.h"

#include <cstring>
#include <mosquitto.h>
#include <mutex>
#include <system_error>
#include <winsock2.h>
#include <ws2tcpip.h>

// The same client as elsewhere; the socket wait is Winsock's WSAPoll, and the library's
// errors carry Winsock numbers where the POSIX build has errno values.

namespace publish {

namespace {

void initLibrary() {
    // Concurrent first calls wait here until the initialisation has finished, so no thread goes on
    // to create a client too early.
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QByteArray pathOrNothing(const QString& path) {
    return path.isEmpty() ? QByteArray() : path.toLocal8Bit();
}

// Valid just as long as the array it came from; passing a temporary array to a call that stores
// the result would leave it dangling.
const char* orNull(const QByteArray& text) {
    return text.isEmpty() ? nullptr : text.constData();
}

// A key that wants a passphrase fails here instead of OpenSSL asking on a terminal
// nobody watches.
int noPassphrase(char* /*buf*/, int /*size*/, int /*rwflag*/, void* /*userdata*/) {
    return 0;
}

} // namespace

void MosquittoDeleter::operator()(mosquitto* client) const {
    mosquitto_destroy(client);
}

// Winsock errors start at WSABASEERR, 10000. A saved 10061 (connection refused) therefore gets the
// Windows system text, while a small value such as ENOMEM goes to strerror. Lookup failures are
// Winsock numbers on this platform and take the system text as well.
QString mosquittoErrorText(int rc, int savedErrno) {
    // The library puts WSAGetLastError() into errno for socket calls.
    if (rc == MOSQ_ERR_ERRNO && savedErrno >= WSABASEERR)
        return QString::fromStdString(std::system_category().message(savedErrno));
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(savedErrno));
    if (rc == MOSQ_ERR_EAI)
        return QString::fromStdString(std::system_category().message(savedErrno));
    if (rc == MOSQ_ERR_KEEPALIVE) // the library has no text of its own for it
        return QStringLiteral("the broker stopped answering (keep-alive timed out)");
    return QString::fromUtf8(mosquitto_strerror(rc));
}

// One step: wait up to timeoutMs, read, write, then housekeeping. A missing socket gives
// MOSQ_ERR_NO_CONN at once, without waiting, so a loop around this must stop on that result or it
// would spin.
int pumpOnce(mosquitto* client, int timeoutMs, int* savedErrno) {
    *savedErrno = 0;
    const int fd = mosquitto_socket(client);
    if (fd < 0)
        return MOSQ_ERR_NO_CONN;
    // POLLOUT is added just while output is pending; otherwise a writable idle socket would end
    // each wait immediately.
    WSAPOLLFD p{SOCKET(fd), short(POLLIN | (mosquitto_want_write(client) ? POLLOUT : 0)), 0};
    if (::WSAPoll(&p, 1, timeoutMs) < 0)
        return MOSQ_ERR_SUCCESS; // the caller comes round again
    int rc = MOSQ_ERR_SUCCESS;
    // Errors and hang-ups count as readable: the read is how the library finds out that the
    // connection is gone and returns its error.
    if (p.revents & (POLLIN | POLLERR | POLLHUP))
        rc = mosquitto_loop_read(client, 1);
    // A failed read skips the write and keeps its own result; the socket is checked again because
    // the read can close it.
    if (rc == MOSQ_ERR_SUCCESS && (p.revents & POLLOUT) && mosquitto_socket(client) >= 0)
        rc = mosquitto_loop_write(client, 1);
    *savedErrno = errno;
    // Also reached when the poll timed out with no events, which keeps the pings going on a quiet
    // connection.
    if (rc == MOSQ_ERR_SUCCESS && mosquitto_socket(client) >= 0)
        rc = mosquitto_loop_misc(client);
    return rc;
}

QString brokerName(const MqttSettings& settings) {
    return QStringLiteral("%1:%2").arg(settings.host).arg(settings.port);
}

MosquittoPtr newMosquitto(const MqttSettings& s, const QString& clientId, const QString& password,
                          void* owner, QString* error) {
    initLibrary();
    MosquittoPtr client(mosquitto_new(clientId.toUtf8().constData(), true, owner));
    if (!client) {
        *error = QStringLiteral("cannot create an MQTT client: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    // Protocol version, credentials and TLS are all settled before the client is returned, because
    // they take effect when it connects.
    mosquitto_int_option(client.get(), MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_max_inflight_messages_set(client.get(), 0);
    if (!s.userName.isEmpty()) {
        const QByteArray user = s.userName.toUtf8();
        const QByteArray pass = password.toUtf8();
        // Null rather than an empty string, so that a user without a password sends no password
        // field.
        const int rc = mosquitto_username_pw_set(client.get(), user.constData(),
                                                 password.isEmpty() ? nullptr : pass.constData());
        if (rc != MOSQ_ERR_SUCCESS) {
            *error = QStringLiteral("user name refused: %1").arg(mosquittoErrorText(rc, errno));
            return nullptr;
        }
    }
    if (s.tls) {
        const QByteArray ca = pathOrNothing(s.caFile);
        const QByteArray cert = pathOrNothing(s.certFile);
        const QByteArray key = pathOrNothing(s.keyFile);
        // The byte arrays above stay in scope across this call, as orNull() hands out pointers
        // into them. Empty paths arrive as null.
        int rc = mosquitto_tls_set(client.get(), orNull(ca), nullptr, orNull(cert), orNull(key),
                                   noPassphrase);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_tls_opts_set(client.get(), 1, nullptr, nullptr); // verify the peer
        if (rc != MOSQ_ERR_SUCCESS) {
            *error = QStringLiteral("TLS set-up refused (CA, certificate or key file): %1")
                         .arg(mosquittoErrorText(rc, errno));
            return nullptr;
        }
    }
    return client;
}

} // namespace publish
