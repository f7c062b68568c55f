#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace publish {

// Where and how the MQTT adapter publishes one module. The password itself is never
// part of it: it comes from a password file the user names, or from the desktop's
// secret store through the adapter's setPassword.
struct MqttSettings {
    QString host = QStringLiteral("127.0.0.1");
    int port = 1883;
    QString clientId; // empty: one made from the node and this machine's name
    QString userName;
    QString passwordFile;

    bool tls = false;
    QString caFile;
    QString certFile; // optional client certificate, with its key
    QString keyFile;

    QString baseTopic = QStringLiteral("zav");
    QString node = QStringLiteral("zav1");

    bool discovery = true;
    QString discoveryPrefix = QStringLiteral("homeassistant");

    quint8 moduleIndex = 1;
    int cycleSeconds = 5; // one measuring cycle; values expire after three of them
    int keepAliveSeconds = 30;

    // The defaults for module N: node "zav<N>".
    static MqttSettings forModule(quint8 index);

    // Clear texts, one per fault; empty when the settings can be used.
    QStringList validate() const;

    QString effectiveClientId() const;

    bool operator==(const MqttSettings&) const = default;
};

} // namespace publish
