#pragma once

#include <QByteArray>
#include <QRandomGenerator>
#include <QtGlobal>
#include <array>
#include <optional>

// The module itself, without any socket: a request text in, the reply text out.
// Temperatures are kept in device units on the wire (Celsius = value / 3.673 - 12).
class SimModule {
public:
    enum class RelayMode { Auto, On, Off };

    struct Reply {
        QByteArray text;    // empty: nothing is sent
        bool close = false; // the module ends the connection after the text
    };

    // What a 4-character reply field can carry ("-999" to "9999").
    static constexpr int FieldMin = -999;
    static constexpr int FieldMax = 9999;
    static constexpr int PtcOn = 800;
    static constexpr int PtcOff = 300;

    explicit SimModule(quint32 seed = 1);

    Reply handle(const QByteArray& request);

    // Lets the channels and the converter drift by the given time.
    void advance(double seconds);

    // Celsius to device units, rounded.
    static int deviceFromCelsius(double celsius);
    // The 4-character field: zero-padded digits, a minus sign in front of negatives.
    static QByteArray field4(int value);

    void setSeed(quint32 seed) { rng_.seed(seed); }
    // Moves the room the three channels settle in (and start from) by this many
    // degrees: modules of one fleet then read differently from the first reply on.
    void setRoomOffset(double celsius);

    int sensorOption() const { return sensorOption_; }
    bool setSensorOption(int option);
    int warnThreshold() const { return warn_; }
    int alarmThreshold() const { return alarm_; }
    bool setWarnThreshold(int value);
    bool setAlarmThreshold(int value);

    // Channel 0..2. A fixed value stops the drift of that channel.
    int channelValue(int channel) const;
    bool fixChannel(int channel, int deviceValue);
    void releaseChannel(int channel);

    int sensorStatus(int channel) const { return status_.at(channel); }
    void setSensorStatus(int channel, int digit) { status_.at(channel) = digit; }
    bool ptcOn(int channel) const { return ptc_.at(channel); }
    void setPtc(int channel, bool on) { ptc_.at(channel) = on; }

    RelayMode relayMode(int relay) const { return relayMode_.at(relay); }
    void setRelayMode(int relay, RelayMode mode) { relayMode_.at(relay) = mode; }
    bool relayOn(int relay) const;

    int adcValue() const;
    bool fixAdc(int deviceValue);
    void releaseAdc() { adcFixed_.reset(); }

    bool byeOnEnd() const { return byeOnEnd_; }
    void setByeOnEnd(bool on) { byeOnEnd_ = on; }

    using Octets = std::array<std::optional<quint8>, 4>;
    const Octets& pendingOctets() const { return pending_; }
    // The octets written since the last restart; clears them.
    Octets takePendingOctets();

    // Channels the sensor option puts in use (3, 2 or 1).
    int channelsInUse() const;
    bool isPtcOption() const { return sensorOption_ >= 3; }

private:
    struct Drifting {
        double base = 21.0;    // Celsius the channel settles around
        double celsius = 21.0; // now
    };

    Reply handleGet(const QByteArray& object, char index);
    Reply handleSet(const QByteArray& object, char index, const QByteArray& field);
    QByteArray relayReply() const;
    void drift(Drifting& d, double seconds);

    QRandomGenerator rng_;
    int sensorOption_ = 0;
    int warn_;
    int alarm_;
    std::array<Drifting, 3> channels_;
    double roomOffset_ = 0.0;
    std::array<std::optional<int>, 3> fixed_;
    std::array<int, 3> status_{1, 1, 1};
    std::array<bool, 3> ptc_{false, false, false};
    std::array<RelayMode, 2> relayMode_{RelayMode::Auto, RelayMode::Auto};
    Drifting adc_;
    std::optional<int> adcFixed_;
    bool byeOnEnd_ = false;
    Octets pending_;
};
