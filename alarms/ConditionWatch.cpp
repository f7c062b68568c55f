/*
 * Turns snapshots and passing time into lists of raises and clears, each reported when a state
 * flips and not while it lasts. A completed cycle given to take() runs through the relay, sensor
 * and plausibility checks, while a lost or paused link only moves the pause and contact times.
 * Pause and silence are then judged from those times, which tick() and changeSettings() also do
 * without a snapshot. All nowMs values, and startMs, must come from one clock that does not run
 * backwards.
 */
#include "alarms/ConditionWatch.h"

#include "alarms/AlarmHysteresis.h"
#include "alarms/AlarmTexts.h"
#include "core/Channels.h"
#include "core/DeviceUnits.h"

#include <algorithm>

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
        // The two move together: the first measures the silence, the second gives the raise its
        // text and its time.
        reachedMs_ = nowMs;
        reachedWall_ = nowWall;
        // Cleared before watchPause runs below, so the same call also reports the end of a raised
        // pause.
        paused_ = false;
        if (unreachable_) {
            unreachable_ = false;
            out.append({Condition::Unreachable, 0, false, {}});
        }
        watchRelays(snapshot, nowMs, out);
        watchSensors(snapshot, out);
        watchPlausibility(snapshot, out);
        break;
    case Snapshot::Link::Lost:
        // Only the end of a pause restarts the count: repeated losses must not
        // postpone the alarm for ever.
        if (paused_) {
            // The paused time must not count as silence, or a long dialog would raise
            // "unreachable" at the first loss after it.
            paused_ = false;
            reachedMs_ = nowMs;
            reachedWall_ = nowWall;
        }
        break;
    case Snapshot::Link::Paused:
        // Only the first paused snapshot in a row sets the start; later ones would keep pushing
        // the limit away.
        if (!paused_)
            pausedMs_ = nowMs;
        paused_ = true;
        break;
    }
    watchPause(nowMs, out);
    watchReachability(nowMs, out);
    return out;
}

QList<ConditionWatch::Change> ConditionWatch::tick(qint64 nowMs) {
    QList<Change> out;
    watchPause(nowMs, out);
    watchReachability(nowMs, out);
    // Lets flapping clear on a quiet relay: old switches leave the window with time, and no
    // further switch would come to trigger the check.
    for (int r = 0; r < 2; ++r)
        watchFlapping(r, nowMs, out);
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
            // Also done when nothing is active, so a half-finished run does not count once the
            // check is switched on again.
            implausible_[r].reset();
        }
    }
    watchPause(nowMs, out);
    watchReachability(nowMs, out);
    // A shorter window drops older switches for good; widening it later does not bring them back.
    for (int r = 0; r < 2; ++r)
        watchFlapping(r, nowMs, out);
    return out;
}

void ConditionWatch::watchRelays(const Snapshot& s, qint64 nowMs, QList<Change>& out) {
    const auto follow = [&](int relay, bool& held, bool now, Condition c) {
        // Both held states start as off, so a relay already on in the first completed cycle is
        // raised and counted as a switch.
        if (held == now)
            return;
        held = now;
        switches_[relay].push_back(nowMs);
        // The flapping report first, so the switch that starts it already finds it.
        watchFlapping(relay, nowMs, out);
        out.append({c, 0, now, now ? alarmtexts::describe(c, 0) : QString()});
    };
    follow(0, warningRelay_, s.warningRelay, Condition::WarningRelay);
    follow(1, alarmRelay_, s.alarmRelay, Condition::AlarmRelay);
}

// Raised at more than N switches within M minutes; it settles at half of N or fewer, so
// a relay switching about N times a window does not raise and clear it in turn.
void ConditionWatch::watchFlapping(int relay, qint64 nowMs, QList<Change>& out) {
    constexpr std::array conditions{Condition::WarningRelayFlapping, Condition::AlarmRelayFlapping};
    std::vector<qint64>& times = switches_[relay];
    const qint64 windowMs = qint64(settings_.flappingMinutes) * 60 * 1000;
    // Works because the times are in ascending order: everything before the first one inside the
    // window goes. With 10 minutes, a switch at 0 ms is gone at 600000 ms.
    times.erase(times.begin(), std::find_if(times.begin(), times.end(),
                                            [&](qint64 at) { return nowMs - at < windowMs; }));
    const int count = int(times.size());
    if (!flapping_[relay] && count > settings_.flappingSwitches) {
        flapping_[relay] = true;
        out.append({conditions[relay], 0, true,
                    alarmtexts::flapping(conditions[relay], count, settings_.flappingMinutes)});
    } else if (flapping_[relay] && count <= settings_.flappingSwitches / 2) {
        // Integer division: with a limit of 5, the sixth switch raises and a count of 2 clears; 3
        // to 5 keep whatever state there is.
        flapping_[relay] = false;
        out.append({conditions[relay], 0, false, {}});
    }
}

void ConditionWatch::watchPause(qint64 nowMs, QList<Change>& out) {
    if (!paused_) {
        // The clear is reported only if the pause had lasted long enough to be raised; a short one
        // ends silently.
        if (pauseRaised_) {
            pauseRaised_ = false;
            out.append({Condition::MonitoringPaused, 0, false, {}});
        }
        return;
    }
    if (pauseRaised_ || nowMs - pausedMs_ < qint64(settings_.pausedMinutes) * 60 * 1000)
        return;
    pauseRaised_ = true;
    out.append({Condition::MonitoringPaused, 0, true,
                alarmtexts::monitoringPaused(settings_.pausedMinutes)});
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
            // Reset reports nothing itself, so the clear above has to be added while the state is
            // still active.
            d.reset();
            continue;
        }
        const quint8 status = s.sensorStatus[i];
        if (status != StatusOk && status != StatusWireBreakage && status != StatusShortCircuit) {
            // An unknown digit breaks the run in either direction but leaves a raised fault
            // standing.
            d.interrupt();
            continue;
        }
        // Wire breakage and short circuit count as the same bad reading, so a change between them
        // continues the run. The text names the status that completed it and is not renewed while
        // the fault lasts.
        if (const auto changed = d.update(status != StatusOk)) {
            out.append({Condition::SensorFault, channel, *changed,
                        *changed ? alarmtexts::describe(Condition::SensorFault, channel, status)
                                 : QString()});
        }
    }
}

// Judges one snapshot without memory; watchPlausibility does the debouncing. An active relay needs
// every channel in use clearly below the threshold to be implausible, since one warm channel
// explains it, whereas an inactive relay needs just one channel clearly above.
std::optional<ConditionWatch::Change> ConditionWatch::implausible(const Snapshot& s,
                                                                  int relay) const {
    constexpr std::array conditions{Condition::WarningRelayImplausible,
                                    Condition::AlarmRelayImplausible};
    const Condition condition = conditions[relay];
    const bool relayOn = relay == 0 ? s.warningRelay : s.alarmRelay;
    const qint16 devThreshold = relay == 0 ? s.devWarnThreshold : s.devAlarmThreshold;
    const auto celsius = [](double device) { return qRound(devunits::toCelsius(device)); };
    const int inUse = sensors::channelsInUse(s.sensorOption);
    const double margin = settings_.plausibilityMarginCelsius + MarginTolerance;
    bool allBelow = true;
    int firstAbove = -1;
    QList<int> readings;
    for (int i = 0; i < inUse; ++i) {
        // Signed distance from the threshold in kelvin, taken from the unrounded device values.
        // With a threshold of 40 °C and a margin of 5, 56 °C gives 16 and counts as above, 34 °C
        // gives -6 and counts as below, and 45 °C counts as neither.
        const double above =
            (double(s.deviceValue[i]) - double(devThreshold)) / devunits::PerKelvin;
        allBelow = allBelow && -above > margin;
        // Keeps the lowest channel number over the margin, not the hottest; the text for the
        // inactive relay names this one.
        if (firstAbove < 0 && above > margin)
            firstAbove = i;
        readings.append(celsius(s.deviceValue[i]));
    }
    if (relayOn && allBelow)
        return Change{condition, 0, true,
                      alarmtexts::implausibleOn(condition, readings, celsius(devThreshold))};
    // The relay that failed to trip: as bad as the alarm it should have given.
    if (!relayOn && firstAbove >= 0)
        return Change{condition,
                      0,
                      true,
                      alarmtexts::implausibleOff(condition, quint8(firstAbove + 1),
                                                 readings[firstAbove], celsius(devThreshold)),
                      false,
                      Severity::AlarmRelay};
    return std::nullopt;
}

void ConditionWatch::watchPlausibility(const Snapshot& s, QList<Change>& out) {
    constexpr std::array conditions{Condition::WarningRelayImplausible,
                                    Condition::AlarmRelayImplausible};
    const bool watched = settings_.plausibility && sensors::isPt100(s.sensorOption);
    for (int r = 0; r < 2; ++r) {
        Debounce& d = implausible_[r];
        if (!watched) {
            // Reached when the sensor option is no longer Pt100; switching the check off in the
            // settings has already cleared and reset it in changeSettings.
            if (d.active())
                out.append({conditions[r], 0, false, {}});
            d.reset();
            continue;
        }
        const std::optional<Change> raise = implausible(s, r);
        // Both directions feed one run, so a relay that goes from wrongly on to wrongly off does
        // not start again. A change to true can only follow a raise in this very cycle, so the
        // dereference below has a value, and the text carries this cycle's readings.
        if (const auto changed = d.update(raise.has_value())) {
            if (*changed)
                out.append(*raise);
            else
                out.append({conditions[r], 0, false, {}});
        }
    }
}

void ConditionWatch::watchReachability(qint64 nowMs, QList<Change>& out) {
    // Nothing is raised during a pause, and an outage is reported once; the flag falls again at
    // the next completed cycle in take().
    if (paused_ || unreachable_)
        return;
    // With a limit of 30 s and the last contact at 100000 ms, the raise comes at the first call
    // from 130000 ms on.
    if (nowMs - reachedMs_ < qint64(settings_.unreachableSeconds) * 1000)
        return;
    unreachable_ = true;
    // Since the module last answered, as its text says.
    out.append({Condition::Unreachable, 0, true,
                alarmtexts::describe(Condition::Unreachable, 0, 0, reachedWall_), false,
                std::nullopt, reachedWall_});
}
