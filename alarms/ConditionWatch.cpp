#include "alarms/ConditionWatch.h"

#include "alarms/AlarmHysteresis.h"
#include "alarms/AlarmTexts.h"
#include "core/Channels.h"
#include "core/DeviceUnits.h"

namespace {
// "More than the margin": a difference equal to it in exact arithmetic must not count
// because of the last bit of a division.
constexpr double MarginTolerance = 1e-9;

constexpr quint8 StatusOk = 1;
constexpr quint8 StatusWireBreakage = 2;
constexpr quint8 StatusShortCircuit = 3;
} // namespace

ConditionWatch::ConditionWatch(const AlarmSettings& settings, qint64 startMs,
                               const QDateTime& startWall)
    : settings_(settings),
      sensor_{Debounce(hysteresis::SensorFaultCycles, hysteresis::SensorFaultCycles),
              Debounce(hysteresis::SensorFaultCycles, hysteresis::SensorFaultCycles),
              Debounce(hysteresis::SensorFaultCycles, hysteresis::SensorFaultCycles)},
      implausible_{Debounce(hysteresis::ImplausibleCycles, hysteresis::ImplausibleCycles),
                   Debounce(hysteresis::ImplausibleCycles, hysteresis::ImplausibleCycles)},
      reachedMs_(startMs), reachedWall_(startWall) {}

QList<ConditionWatch::Change> ConditionWatch::take(const Snapshot& snapshot, qint64 nowMs,
                                                   const QDateTime& nowWall) {
    QList<Change> out;
    switch (snapshot.link) {
    case Snapshot::Link::Ok:
        reachedMs_ = nowMs;
        reachedWall_ = nowWall;
        paused_ = false;
        if (unreachable_) {
            unreachable_ = false;
            out.append({Condition::Unreachable, 0, false, {}});
        }
        watchRelays(snapshot, out);
        watchSensors(snapshot, out);
        watchPlausibility(snapshot, out);
        break;
    case Snapshot::Link::Lost:
        // Only the end of a pause restarts the count: repeated losses must not
        // postpone the alarm for ever.
        if (paused_) {
            paused_ = false;
            reachedMs_ = nowMs;
            reachedWall_ = nowWall;
        }
        break;
    case Snapshot::Link::Paused:
        paused_ = true;
        break;
    }
    watchReachability(nowMs, out);
    return out;
}

QList<ConditionWatch::Change> ConditionWatch::tick(qint64 nowMs) {
    QList<Change> out;
    watchReachability(nowMs, out);
    return out;
}

QList<ConditionWatch::Change> ConditionWatch::changeSettings(const AlarmSettings& settings,
                                                             qint64 nowMs) {
    QList<Change> out;
    settings_ = settings;
    if (!settings_.plausibility) {
        constexpr std::array conditions{Condition::WarningRelayImplausible,
                                        Condition::AlarmRelayImplausible};
        for (int r = 0; r < 2; ++r) {
            if (implausible_[r].active())
                out.append({conditions[r], 0, false, {}, true});
            implausible_[r].reset();
        }
    }
    watchReachability(nowMs, out);
    return out;
}

void ConditionWatch::watchRelays(const Snapshot& s, QList<Change>& out) {
    const auto follow = [&out](bool& held, bool now, Condition c) {
        if (held == now)
            return;
        held = now;
        out.append({c, 0, now, now ? alarmtexts::describe(c, 0) : QString()});
    };
    follow(warningRelay_, s.warningRelay, Condition::WarningRelay);
    follow(alarmRelay_, s.alarmRelay, Condition::AlarmRelay);
}

void ConditionWatch::watchSensors(const Snapshot& s, QList<Change>& out) {
    const int inUse = sensors::channelsInUse(s.sensorOption);
    for (int i = 0; i < 3; ++i) {
        const auto channel = quint8(i + 1);
        Debounce& d = sensor_[i];
        if (i >= inUse) {
            // A channel taken out of use has no sensor to be faulty.
            if (d.active())
                out.append({Condition::SensorFault, channel, false, {}});
            d.reset();
            continue;
        }
        const quint8 status = s.sensorStatus[i];
        if (status != StatusOk && status != StatusWireBreakage && status != StatusShortCircuit) {
            d.interrupt();
            continue;
        }
        if (const auto changed = d.update(status != StatusOk)) {
            out.append({Condition::SensorFault, channel, *changed,
                        *changed ? alarmtexts::describe(Condition::SensorFault, channel, status)
                                 : QString()});
        }
    }
}

bool ConditionWatch::implausible(const Snapshot& s, bool relayOn, qint16 devThreshold) const {
    const int inUse = sensors::channelsInUse(s.sensorOption);
    const double margin = settings_.plausibilityMarginCelsius + MarginTolerance;
    bool allBelow = true;
    bool anyAbove = false;
    for (int i = 0; i < inUse; ++i) {
        const double above =
            (double(s.deviceValue[i]) - double(devThreshold)) / devunits::PerKelvin;
        allBelow = allBelow && -above > margin;
        anyAbove = anyAbove || above > margin;
    }
    return relayOn ? allBelow : anyAbove;
}

void ConditionWatch::watchPlausibility(const Snapshot& s, QList<Change>& out) {
    constexpr std::array conditions{Condition::WarningRelayImplausible,
                                    Condition::AlarmRelayImplausible};
    const bool watched = settings_.plausibility && sensors::isPt100(s.sensorOption);
    const std::array<bool, 2> relayOn{s.warningRelay, s.alarmRelay};
    const std::array<qint16, 2> threshold{s.devWarnThreshold, s.devAlarmThreshold};
    for (int r = 0; r < 2; ++r) {
        Debounce& d = implausible_[r];
        if (!watched) {
            if (d.active())
                out.append({conditions[r], 0, false, {}});
            d.reset();
            continue;
        }
        if (const auto changed = d.update(implausible(s, relayOn[r], threshold[r]))) {
            out.append({conditions[r], 0, *changed,
                        *changed ? alarmtexts::describe(conditions[r], 0) : QString()});
        }
    }
}

void ConditionWatch::watchReachability(qint64 nowMs, QList<Change>& out) {
    if (paused_ || unreachable_)
        return;
    if (nowMs - reachedMs_ < qint64(settings_.unreachableSeconds) * 1000)
        return;
    unreachable_ = true;
    out.append({Condition::Unreachable, 0, true,
                alarmtexts::describe(Condition::Unreachable, 0, 0, reachedWall_)});
}
