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

    QByteArray status() const { return root_ + "status"; }
    QByteArray module() const { return root_ + "module"; }
    QByteArray state() const { return root_ + "state"; }
    QByteArray event() const { return root_ + "event"; }

    QByteArray homeAssistantStatus() const { return prefix_ + "/status"; }
    QByteArray discoveryConfig(const char* component, const QByteArray& object) const;

    // Base and node in the characters discovery ids allow; unique per base and node.
    QByteArray deviceId() const { return deviceId_; }

private:
    QByteArray root_;
    QByteArray prefix_;
    QByteArray deviceId_;
};

} // namespace publish
