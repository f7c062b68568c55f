#pragma once

#include <QString>
#include <memory>

struct mosquitto;

namespace publish {

struct MqttSettings;

struct MosquittoDeleter {
    void operator()(mosquitto* client) const;
};
using MosquittoPtr = std::unique_ptr<mosquitto, MosquittoDeleter>;

// One libmosquitto client set up from the settings: credentials, TLS, MQTT 3.1.1, no
// limit of its own on messages in flight (the adapter keeps the bound). Null with the
// reason in *error when the library refuses a setting (an unreadable certificate).
MosquittoPtr newMosquitto(const MqttSettings& settings, const QString& clientId,
                          const QString& password, void* owner, QString* error);

// A library result as a reader understands it; errno as it was right after the call.
QString mosquittoErrorText(int rc, int savedErrno);

// Waits up to timeoutMs for the client's socket and lets the library read, write and
// keep the connection alive; for the short blocking exchanges (a test connection, the
// goodbye at the end). The library's result, errno as it was right after it.
int pumpOnce(mosquitto* client, int timeoutMs, int* savedErrno);

// "host:port", the way every log line names the broker.
QString brokerName(const MqttSettings& settings);

} // namespace publish
