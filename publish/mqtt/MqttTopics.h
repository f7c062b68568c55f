#pragma once

#include <QByteArray>
#include <QString>

namespace publish {

struct MqttSettings;

// The topics of one module: <base>/<node>/status, module, state, event, and the
// discovery configs under <prefix>/<component>/<id>/<object>/config.
class MqttTopics {
public:
    explicit MqttTopics(const MqttSettings& settings);

    QByteArray status() const { return m_root + "status"; }
    QByteArray module() const { return m_root + "module"; }
    QByteArray state() const { return m_root + "state"; }
    QByteArray event() const { return m_root + "event"; }

    QByteArray homeAssistantStatus() const { return m_prefix + "/status"; }
    QByteArray discoveryConfig(const char* component, const QByteArray& object) const;

    // Base and node in the characters discovery ids allow; unique per base and node.
    QByteArray deviceId() const { return m_deviceId; }

private:
    QByteArray m_root;
    QByteArray m_prefix;
    QByteArray m_deviceId;
};

} // namespace publish
