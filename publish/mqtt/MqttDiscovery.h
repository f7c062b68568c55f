#pragma once

#include "publish/mqtt/MqttMessage.h"

#include <QString>
#include <vector>

namespace publish {

struct MqttSettings;

// The name Home Assistant shows for the module: its alias, or "ZAV <index>".
QString deviceName(const QString& alias, quint8 moduleIndex);

// Home Assistant discovery for one module under a sensor option: a temperature sensor
// per PT100 channel, an on/off sensor per PTC channel, a fault sensor per channel in
// use, the two relays and the module's reachability, all of one device. Every channel
// entity the option leaves out gets an empty retained config, which removes it.
// connectionStatus: where a connection shared by several modules says online and
// offline (its last will); every entity then also needs it online. Empty when the
// module's own status is the connection's.
std::vector<MqttMessage> discoveryMessages(const MqttSettings& settings, quint8 sensorOption,
                                           const QString& deviceName,
                                           const QByteArray& connectionStatus = {});

} // namespace publish
