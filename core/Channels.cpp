/*
 * Maps a sensor option to what each channel carries, and counts the channels from that same
 * mapping so the two cannot disagree.
 */
#include "core/Channels.h"

namespace sensors {

ChannelKind channelKind(quint8 sensorOption, int channel) {
    if (channel < 0 || channel > 2)
        return ChannelKind::Unused;
    switch (sensorOption) {
    case 0:
    case 1:
    case 2:
        // Option 1 gives 3 - 1 = 2: channels 0 and 1 carry sensors, channel 2 none.
        return channel < 3 - sensorOption ? ChannelKind::Pt100 : ChannelKind::Unused;
    case 3:
    case 4:
        return channel < 6 - sensorOption ? ChannelKind::Ptc : ChannelKind::Unused;
    default:
        return ChannelKind::Unused;
    }
}

int channelsInUse(quint8 sensorOption) {
    int used = 0;
    while (used < 3 && channelKind(sensorOption, used) != ChannelKind::Unused)
        ++used;
    return used;
}

} // namespace sensors
