#pragma once

#include <QtGlobal>

namespace sensors {

// What a channel carries under a sensor option: options 0, 1, 2 put PT100 sensors on
// channels 1-3, 1-2 and 1; options 3 and 4 PTC sensors on 1-3 and 1-2; any other
// option uses no channel. Channels are counted from 0.
inline constexpr quint8 OptionCount = 5;
enum class ChannelKind : quint8 { Unused, Pt100, Ptc };
ChannelKind channelKind(quint8 sensorOption, int channel);

// How many channels, from the first, the option puts in use (0 for an unknown option).
int channelsInUse(quint8 sensorOption);

// Options 0-2 measure temperatures and switch the relays at the thresholds; every
// other option, the unknown ones included, is treated as PTC: the relays switch at the
// sensors' resistance and the thresholds go unused.
constexpr bool isPt100(quint8 sensorOption) {
    return sensorOption <= 2;
}

// A PTC channel reports a state code in place of a temperature: its sensor has
// switched (800) or not (300).
inline constexpr qint16 PtcOn = 800;
inline constexpr qint16 PtcOff = 300;

// The status digits that report a sensor fault: 2 wire breakage, 3 short circuit.
constexpr bool isSensorFault(quint8 statusDigit) {
    return statusDigit == 2 || statusDigit == 3;
}

} // namespace sensors
