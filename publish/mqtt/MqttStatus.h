#pragma once

#include <QtGlobal>

namespace publish {

// What the MQTT adapter reports to its owner.
struct MqttStatus {
    bool connected = false;
    int queuedEvents = 0;      // waiting for the broker
    quint64 droppedEvents = 0; // oldest ones dropped from a full queue since the start
    int unconfirmedEvents = 0; // sent, the broker's acknowledgement outstanding
    quint64 connections = 0;   // successful connections since the start

    bool operator==(const MqttStatus&) const = default;
};

} // namespace publish
