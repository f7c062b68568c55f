/*
 * Answers request texts made of a verb, an object, an index and a field, working from state held
 * in memory. handle() cuts the request up and passes it to handleGet() or handleSet(); readings
 * and relay states are worked out when asked for, from the sensor option, fixed values, thresholds
 * and drifting temperatures. Those temperatures wander only when advance() is called.
 */
#include "SimModule.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

constexpr double DevPerKelvin = 3.673;
constexpr double DevZeroCelsius = -12.0;
// How far a drifting value may wander from where it settles, in Celsius.
constexpr double DriftSpan = 3.0;

const QByteArray Nak = QByteArrayLiteral("NAK");

SimModule::Reply nak() {
    return {Nak, false};
}

// Reads a zero-padded threshold whose minus sign may follow the padding: 00154 gives 154 and 00-12
// gives -12. The range check is left to the setters.
std::optional<int> parseThreshold(const QByteArray& field) {
    static const QRegularExpression form(QStringLiteral("^0*(-?[0-9]{0,6})$"));
    const auto match = form.match(QString::fromLatin1(field));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QString digits = match.captured(1);
    // The leading 0* swallows a field such as 00000 whole, so an empty capture means 0; toInt()
    // would fail on it.
    if (digits.isEmpty()) {
        return 0;
    }
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

namespace {
// Three sensors in one room, each a little different.
constexpr std::array<double, 3> RoomBases{21.0, 22.5, 19.5};
} // namespace

// The thresholds start at 154 and 191: (30 + 12) * 3.673 = 154.27 and (40 + 12) * 3.673 = 190.996,
// rounded.
SimModule::SimModule(quint32 seed)
    : rng_(seed), warn_(deviceFromCelsius(30.0)), alarm_(deviceFromCelsius(40.0)) {
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        channels_[i] = {RoomBases[i], RoomBases[i]};
    }
    adc_ = {28.0, 28.0}; // the electronics run warmer than the room
}

// The offset is absolute and does not add up: 2.0 followed by 0.5 shifts by -1.5 the second time.
// The converter is not moved.
void SimModule::setRoomOffset(double celsius) {
    // Where a channel has wandered to moves with its room.
    const double shift = celsius - roomOffset_;
    for (auto& ch : channels_) {
        ch.base += shift;
        ch.celsius += shift;
    }
    roomOffset_ = celsius;
}

int SimModule::deviceFromCelsius(double celsius) {
    return int(std::lround((celsius - DevZeroCelsius) * DevPerKelvin));
}

QByteArray SimModule::field4(int value) {
    // -999 is the lowest number that fits four characters with its sign; 42 becomes 0042 and -5
    // becomes -005.
    value = std::clamp(value, FieldMin, FieldMax);
    if (value < 0) {
        return '-' + QByteArray::number(-value).rightJustified(3, '0');
    }
    return QByteArray::number(value).rightJustified(4, '0');
}

SimModule::Reply SimModule::handle(const QByteArray& request) {
    // Has to come before the length check, which would answer NAK to these three characters.
    if (request == "END") {
        return {byeOnEnd_ ? QByteArrayLiteral("BYEBYEBYE") : QByteArray(), true};
    }
    if (request.size() < 7) {
        return nak();
    }
    // SETWAR100154 splits into SET, WAR, 1 and 00154.
    const QByteArray verb = request.left(3);
    const QByteArray object = request.mid(3, 3);
    const char index = request.at(6);
    const QByteArray field = request.mid(7);
    if (verb == "GET") {
        return field == "00000" ? handleGet(object, index) : nak();
    }
    if (verb == "SET") {
        return handleSet(object, index, field);
    }
    return nak();
}

SimModule::Reply SimModule::handleGet(const QByteArray& object, char index) {
    const QByteArray tag = object + index;
    if (object == "SWT" && index >= '1' && index <= '3') {
        return {tag + field4(channelValue(index - '1')), false};
    }
    // The converter answers only to index 4, so it is handled ahead of the test that turns away
    // every index but 1.
    if (index == '4' && object == "ADC") {
        return {tag + field4(adcValue()), false};
    }
    if (index != '1') {
        return nak();
    }
    if (object == "SST") {
        QByteArray digits;
        for (const int s : status_) {
            digits += char('0' + s);
        }
        return {tag + digits, false};
    }
    if (object == "REL") {
        return {relayReply(), false};
    }
    if (object == "STP") {
        return {tag + char('0' + sensorOption_), false};
    }
    if (object == "WAR") {
        return {tag + field4(warn_), false};
    }
    if (object == "ALE") {
        return {tag + field4(alarm_), false};
    }
    return nak();
}

SimModule::Reply SimModule::handleSet(const QByteArray& object, char index,
                                      const QByteArray& field) {
    const QByteArray tag = object + index;
    if (object == "DIP" && index >= '1' && index <= '4') {
        // 00192 gives 192; 00256 matches the pattern but fails the range test below.
        static const QRegularExpression form(QStringLiteral("^00([0-9]{1,3})$"));
        const auto match = form.match(QString::fromLatin1(field));
        const int octet = match.hasMatch() ? match.captured(1).toInt() : -1;
        if (octet < 0 || octet > 255) {
            return nak();
        }
        // Only noted here; the octets wait until takePendingOctets() collects them.
        pending_.at(index - '1') = quint8(octet);
        return {tag, false};
    }
    if (index != '1') {
        return nak();
    }
    if (object == "STP") {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        // The pattern is tested first because toInt() returns 0 on failure, and 0 is a valid
        // option.
        if (!digits.match(QString::fromLatin1(field)).hasMatch() ||
            !setSensorOption(field.toInt())) {
            return nak();
        }
        return {tag + char('0' + sensorOption_), false};
    }
    if (object == "WAR" || object == "ALE") {
        const auto value = parseThreshold(field);
        const bool taken =
            value && (object == "WAR" ? setWarnThreshold(*value) : setAlarmThreshold(*value));
        if (!taken) {
            return nak();
        }
        return {tag + field4(object == "WAR" ? warn_ : alarm_), false};
    }
    return nak();
}

QByteArray SimModule::relayReply() const {
    // Character 5 is not read by the program; relay 1 is "0" when on, relay 2 "1".
    QByteArray text = QByteArrayLiteral("REL10");
    // Both relays off reads REL1010, both on REL1001.
    text += relayOn(0) ? '0' : '1';
    text += relayOn(1) ? '1' : '0';
    return text;
}

// A forced mode wins over the readings. In Auto, relay 0 follows the warning threshold and relay 1
// the alarm threshold, and a reading equal to the threshold already switches.
bool SimModule::relayOn(int relay) const {
    switch (relayMode_.at(relay)) {
    case RelayMode::On:
        return true;
    case RelayMode::Off:
        return false;
    case RelayMode::Auto:
        break;
    }
    const int used = channelsInUse();
    if (isPtcOption()) {
        // Any PTC that has tripped switches both relays.
        return std::any_of(ptc_.begin(), ptc_.begin() + used, [](bool on) { return on; });
    }
    const int threshold = relay == 0 ? warn_ : alarm_;
    for (int ch = 0; ch < used; ++ch) {
        if (channelValue(ch) >= threshold) {
            return true;
        }
    }
    return false;
}

bool SimModule::setSensorOption(int option) {
    if (option < 0 || option > 4) {
        return false;
    }
    sensorOption_ = option;
    return true;
}

bool SimModule::setWarnThreshold(int value) {
    if (value < FieldMin || value > FieldMax) {
        return false;
    }
    warn_ = value;
    return true;
}

bool SimModule::setAlarmThreshold(int value) {
    if (value < FieldMin || value > FieldMax) {
        return false;
    }
    alarm_ = value;
    return true;
}

// A PTC option hides a fixed value without discarding it, and a fixed value hides the drift, which
// advance() keeps running underneath.
int SimModule::channelValue(int channel) const {
    if (isPtcOption()) {
        return ptc_.at(channel) ? PtcOn : PtcOff;
    }
    if (const auto& f = fixed_.at(channel)) {
        return *f;
    }
    return deviceFromCelsius(channels_.at(channel).celsius);
}

bool SimModule::fixChannel(int channel, int deviceValue) {
    if (deviceValue < FieldMin || deviceValue > FieldMax) {
        return false;
    }
    fixed_.at(channel) = deviceValue;
    return true;
}

void SimModule::releaseChannel(int channel) {
    fixed_.at(channel).reset();
}

int SimModule::adcValue() const {
    return adcFixed_ ? *adcFixed_ : deviceFromCelsius(adc_.celsius);
}

bool SimModule::fixAdc(int deviceValue) {
    if (deviceValue < FieldMin || deviceValue > FieldMax) {
        return false;
    }
    adcFixed_ = deviceValue;
    return true;
}

SimModule::Octets SimModule::takePendingOctets() {
    const Octets taken = pending_;
    pending_ = {};
    return taken;
}

int SimModule::channelsInUse() const {
    // Indexed by the sensor option; setSensorOption() keeps that in 0..4, so at() does not throw.
    static constexpr std::array<int, 5> used{3, 2, 1, 3, 2};
    return used.at(std::size_t(sensorOption_));
}

// One random number goes to each channel in turn and then one to the converter, so another order
// would change what a seed produces.
void SimModule::advance(double seconds) {
    for (auto& ch : channels_) {
        drift(ch, seconds);
    }
    drift(adc_, seconds);
}

void SimModule::drift(Drifting& d, double seconds) {
    // A random walk pulled back towards where the channel settles: a room
    // temperature that wanders by fractions of a degree per second.
    const double step = (rng_.generateDouble() * 2.0 - 1.0) * 0.08 * std::sqrt(seconds);
    // The factor reaches 1 at 50 seconds and stays there, so a long gap lands on the base instead
    // of overshooting it.
    const double pull = (d.base - d.celsius) * std::min(1.0, 0.02 * seconds);
    d.celsius = std::clamp(d.celsius + step + pull, d.base - DriftSpan, d.base + DriftSpan);
}
