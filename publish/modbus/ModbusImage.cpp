#include "publish/modbus/ModbusImage.h"

#include "core/Channels.h"
#include "core/DeviceUnits.h"

#include <algorithm>
#include <cmath>

namespace publish {

namespace {

using sensors::ChannelKind;

// Tenths of a degree; -32768 stays the mark of a missing value, so the range ends one
// above it.
quint16 tenthsCelsius(qint16 deviceValue) {
    const double tenths = std::round(devunits::toCelsius(deviceValue) * 10.0);
    return quint16(qint16(std::clamp(tenths, -32767.0, 32767.0)));
}

} // namespace

void ModbusImage::take(const Snapshot& snapshot) {
    latest_ = snapshot;
    reachable_ = snapshot.link == Snapshot::Link::Ok;
    if (reachable_) {
        lastSample_ = snapshot.time.toUTC(); // a read then needs no time zone
        ++heartbeat_;                        // wraps at 65536 by its type
    }
}

quint16 ModbusImage::channelRegister(int address) const {
    const int channel = address % 3;
    const auto at = std::size_t(channel);
    const ChannelKind kind = sensors::channelKind(latest_.sensorOption, channel);
    if (address < 3)
        return kind == ChannelKind::Pt100 ? tenthsCelsius(latest_.deviceValue[at]) : NotAvailable;
    if (kind == ChannelKind::Unused)
        return address < 6 ? NotAvailable : 0;
    return address < 6 ? quint16(latest_.deviceValue[at]) : latest_.sensorStatus[at];
}

quint16 ModbusImage::ageSeconds(const QDateTime& now) const {
    if (!lastSample_)
        return AgeLimit;
    // A clock set back reads as a fresh sample rather than as a huge age.
    return quint16(std::clamp<qint64>(lastSample_->secsTo(now), 0, AgeLimit));
}

quint16 ModbusImage::inputRegister(int address, const QDateTime& now) const {
    switch (address) {
    case 13:
        return reachable_ ? 1 : 0;
    case 14:
        return ageSeconds(now);
    case 15:
        return heartbeat_;
    default:
        break;
    }
    if (address < 0 || address >= InputRegisterCount)
        return 0;
    if (!reachable_) {
        // Status digits and relay bits have 0 for "none"; every other value is missing.
        const bool zeroWhenMissing = (address >= 6 && address <= 8) || address == 12;
        return zeroWhenMissing ? 0 : NotAvailable;
    }
    if (address < 9)
        return channelRegister(address);
    const bool pt100 = sensors::isPt100(latest_.sensorOption);
    switch (address) {
    case 9:
        return latest_.sensorOption;
    case 10:
        return pt100 ? tenthsCelsius(latest_.devWarnThreshold) : NotAvailable;
    case 11:
        return pt100 ? tenthsCelsius(latest_.devAlarmThreshold) : NotAvailable;
    default: // 12
        return quint16((latest_.warningRelay ? 1 : 0) | (latest_.alarmRelay ? 2 : 0));
    }
}

bool ModbusImage::discreteInput(int address) const {
    if (!reachable_ || address < 0 || address >= DiscreteInputCount)
        return false;
    if (address < 3)
        return address == 0 ? latest_.warningRelay : address == 1 ? latest_.alarmRelay : true;
    const int channel = (address - 3) % 3;
    const auto at = std::size_t(channel);
    const ChannelKind kind = sensors::channelKind(latest_.sensorOption, channel);
    if (address < 6)
        return kind != ChannelKind::Unused && sensors::isSensorFault(latest_.sensorStatus[at]);
    return kind == ChannelKind::Ptc && latest_.deviceValue[at] == sensors::PtcOn;
}

} // namespace publish
