#pragma once

#include "publish/mqtt/MqttMessage.h"

namespace publish {

// Where a node's messages go: the client of the session it is published on.
class MqttOutbox {
public:
    virtual ~MqttOutbox() = default;
    // False when the client refused the message; *mid, when given, names it for the
    // broker's acknowledgement.
    virtual bool send(const MqttMessage& message, int* mid = nullptr) = 0;
    // True while earlier messages still wait for the socket.
    virtual bool busy() const = 0;
};

} // namespace publish
