/*
 * Creates configured libmosquitto clients and drives them by hand, one bounded step at a time, for
 * callers that run no library thread. newMosquitto() returns an owning pointer, or null with the
 * reason written to *error; pumpOnce() then waits for the socket and lets the library do its work.
 * Result codes become readable text in mosquittoErrorText(), which needs the errno saved straight
 * after the failing call, because later calls may overwrite it.
 */
#include "publish/mqtt/MqttClient.h"

#include "publish/mqtt/MqttSettings.h"
#include "publish/mqtt/MqttSocketSystem.h"

#include <cerrno>
#include <cstring>
#include <mosquitto.h>
#include <mutex>

namespace publish {

namespace {

void initLibrary() {
    // The library must be initialised before its other functions are used. call_once also covers
    // two threads creating their first client together.
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QByteArray pathOrNothing(const QString& path) {
    return path.isEmpty() ? QByteArray() : path.toLocal8Bit();
}

// The library takes null, not an empty string, as "not given". The pointer borrows from the array,
// so the array must stay alive until the library call returns; newMosquitto() keeps named locals
// for that.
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

QString mosquittoErrorText(int rc, int savedErrno) {
    // The saved errno has a meaning for two results, a system error and a failed name lookup, and
    // they number their errors differently. Other codes ignore it.
    if (rc == MOSQ_ERR_ERRNO)
        return systemErrorText(savedErrno);
    if (rc == MOSQ_ERR_EAI)
        return lookupErrorText(savedErrno);
    if (rc == MOSQ_ERR_KEEPALIVE) // the library has no text of its own for it
        return QStringLiteral("the broker stopped answering (keep-alive timed out)");
    return QString::fromUtf8(mosquitto_strerror(rc));
}

int pumpOnce(mosquitto* client, int timeoutMs, int* savedErrno) {
    *savedErrno = 0;
    const int fd = mosquitto_socket(client);
    if (fd < 0)
        return MOSQ_ERR_NO_CONN;
    // Write readiness is asked for just when the library has output pending; an idle socket is
    // nearly always writable and would end the wait at once.
    const SocketReady ready = waitForSocket(fd, mosquitto_want_write(client), timeoutMs);
    if (!ready.waited)
        return MOSQ_ERR_SUCCESS; // no fault of the connection's
    int rc = MOSQ_ERR_SUCCESS;
    if (ready.readable)
        rc = mosquitto_loop_read(client, 1);
    // The read may have closed the socket, so it is looked up again before writing.
    if (rc == MOSQ_ERR_SUCCESS && ready.writable && mosquitto_socket(client) >= 0)
        rc = mosquitto_loop_write(client, 1);
    *savedErrno = errno;
    // Runs after a quiet wait too, since the keep-alive pings are sent and checked here. A caller
    // that stops pumping would let the connection time out.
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
    // The true asks for a clean session, so the broker keeps nothing between connections. The
    // owner pointer is what the library hands to callbacks; it must outlive the client.
    MosquittoPtr client(mosquitto_new(clientId.toUtf8().constData(), true, owner));
    if (!client) {
        *error = QStringLiteral("cannot create an MQTT client: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    mosquitto_int_option(client.get(), MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Zero lifts the library's limit.
    mosquitto_max_inflight_messages_set(client.get(), 0);
    if (!s.userName.isEmpty()) {
        const QByteArray user = s.userName.toUtf8();
        const QByteArray pass = password.toUtf8();
        // An empty password is passed as null, so the connection carries a user name and no
        // password field. The returns below destroy the half-configured client through its smart
        // pointer.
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
        // TLS has to be set before connecting. Both calls share rc, so the first failure is the
        // one reported.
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
