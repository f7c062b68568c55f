/*
 * Makes one complete connection attempt on the calling thread and reports the outcome as a flag
 * and a sentence. Settings and password are checked first, so mistakes there are reported without
 * touching the network. The client is then pumped in short slices until the broker's CONNACK
 * reaches onConnect(), which stores its code in an Answer on the stack. A code of 0 is success and
 * is followed by a brief orderly disconnect.
 */
#include "publish/mqtt/MqttConnectionTest.h"

#include "publish/mqtt/MqttClient.h"
#include "publish/mqtt/MqttPassword.h"
#include "publish/mqtt/MqttSettings.h"

#include <QDeadlineTimer>
#include <mosquitto.h>

namespace publish {

namespace {

// Empty until the broker has answered; 0 means accepted, other values are the refusal code.
struct Answer {
    std::optional<int> connack;
};

// Runs inside pumpOnce() on the testing thread, so the Answer needs no lock.
void onConnect(mosquitto* /*client*/, void* answer, int rc) {
    static_cast<Answer*>(answer)->connack = rc;
}

} // namespace

ConnectionTestResult testConnection(const MqttSettings& s, const std::optional<QString>& password,
                                    int timeoutMs) {
    const QStringList errors = s.validate();
    if (!errors.isEmpty())
        return {false, errors.join(QStringLiteral("; "))};
    const PasswordRead secret = resolvePassword(password, s.passwordFile);
    if (!secret.error.isEmpty())
        return {false, secret.error};

    // Declared before the client, so it is destroyed after it; the client holds its address for
    // the callback.
    Answer answer;
    QString error;
    // An id of its own, so the test never throws the running adapter off the broker.
    const MosquittoPtr client = newMosquitto(s, s.effectiveClientId() + QStringLiteral("-test"),
                                             secret.password, &answer, &error);
    if (!client)
        return {false, error};
    // Must be in place before pumping starts, or the answer would pass unnoticed and the test
    // would time out.
    mosquitto_connect_callback_set(client.get(), onConnect);

    const QString broker = brokerName(s);
    int rc = mosquitto_connect_async(client.get(), s.host.toUtf8().constData(), s.port,
                                     s.keepAliveSeconds);
    // Saved at once, before building any text can change errno.
    int savedErrno = errno;
    if (rc != MOSQ_ERR_SUCCESS)
        return {false, QStringLiteral("Cannot connect to %1: %2")
                           .arg(broker, mosquittoErrorText(rc, savedErrno))};

    const QDeadlineTimer deadline(timeoutMs);
    while (!answer.connack) {
        // Division by 1000.0 keeps fractions: 10000 shows as "10 s" and 2500 as "2.5 s".
        if (deadline.hasExpired())
            return {false, QStringLiteral("No answer from %1 within %2 s")
                               .arg(broker)
                               .arg(timeoutMs / 1000.0)};
        // Slices of at most 100 ms let the deadline be checked even when the broker stays silent.
        rc = pumpOnce(client.get(), 100, &savedErrno);
        // A refusal can set the answer and return an error from the same pump. The answer wins, so
        // the user sees the broker's reason instead of a general connection error.
        if (!answer.connack && rc != MOSQ_ERR_SUCCESS)
            return {false, QStringLiteral("Cannot connect to %1: %2")
                               .arg(broker, mosquittoErrorText(rc, savedErrno))};
    }
    if (*answer.connack != 0)
        return {false,
                QStringLiteral("%1 refused the connection: %2")
                    .arg(broker, QString::fromUtf8(mosquitto_connack_string(*answer.connack)))};

    mosquitto_disconnect(client.get());
    // Gives the goodbye up to a second to leave and the socket to close. Pump results are ignored,
    // as the test has already succeeded.
    const QDeadlineTimer goodbye(1000);
    while (mosquitto_socket(client.get()) >= 0 && !goodbye.hasExpired())
        pumpOnce(client.get(), 50, &savedErrno);
    return {true, QStringLiteral("Connected to %1").arg(broker)};
}

} // namespace publish
