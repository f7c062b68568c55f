#include "service/ZoneClock.h"

ZoneClock::ZoneClock(const AlarmClock& steady, ZoneName zoneName)
    : steady_(steady), zoneName_(std::move(zoneName)) {}

QDateTime ZoneClock::now() const {
    // A zone Qt cannot name (a TZ rule string of its own) is left to the system.
    const QTimeZone& held = zone();
    return held.isValid() ? nowUtc().toTimeZone(held) : steady_.now();
}

const QTimeZone& ZoneClock::zone() const {
    const qint64 at = steady_.elapsedMs();
    if (checkedAtMs_ != Never && at - checkedAtMs_ < CheckMs && at >= checkedAtMs_)
        return zone_;
    checkedAtMs_ = at;
    const QByteArray name = zoneName_();
    if (name != name_ || !zone_.isValid()) {
        name_ = name;
        zone_ = QTimeZone(name);
    }
    return zone_;
}
