#pragma once

#include <QString>
#include <optional>

namespace publish {

struct MqttSettings;

struct ConnectionTestResult {
    bool ok = false;
    QString text; // "Connected to host:port", or why not (the broker's own reason for a refusal)
};

// "Test connection": connects once with the settings' credentials and TLS, waits for the
// broker's answer and disconnects. Blocks for up to timeoutMs, so call it off the GUI
// thread (QThread::create). The password as for the adapter: the one given, else the
// password file's.
ConnectionTestResult testConnection(const MqttSettings& settings,
                                    const std::optional<QString>& password = std::nullopt,
                                    int timeoutMs = 10000);

} // namespace publish
