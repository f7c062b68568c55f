#pragma once

#include <QtGlobal>

namespace history {

// What a channel carries under a sensor option: options 0, 1, 2 put PT100 sensors on
// channels 1-3, 1-2 and 1; options 3 and 4 PTC sensors on 1-3 and 1-2; any other
// option uses no channel. Channels are counted from 0.
enum class ChannelKind : quint8 { Unused, Pt100, Ptc };
ChannelKind channelKind(quint8 sensorOption, int channel);

// The status digits that report a sensor fault: 2 wire breakage, 3 short circuit.
constexpr bool isSensorFault(quint8 statusDigit) {
    return statusDigit == 2 || statusDigit == 3;
}

} // namespace history
