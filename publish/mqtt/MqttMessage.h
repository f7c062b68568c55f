#pragma once

#include <QByteArray>

namespace publish {

struct MqttMessage {
    QByteArray topic;
    QByteArray payload; // empty and retained: removes what the topic held
    int qos = 1;
    bool retain = true;
};

} // namespace publish
