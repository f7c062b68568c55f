#pragma once

#include "alarms/AlarmClock.h"

#include <QByteArray>
#include <QTimeZone>
#include <functional>
#include <limits>

// The service's wall clock: local times in a zone it holds and looks up again every
// CheckMs. The system's local time asks the C library, which looks at /etc/localtime
// on every call: several times per module-cycle, a fifth of the system calls of a
// thousand modules. A zone changed by the administrator shows within CheckMs.
class ZoneClock final : public AlarmClock {
public:
    static constexpr qint64 CheckMs = 10'000;
    // The system's zone as its IANA name; a seam for the tests.
    using ZoneName = std::function<QByteArray()>;

    explicit ZoneClock(const AlarmClock& steady, ZoneName zoneName = &QTimeZone::systemTimeZoneId);

    qint64 elapsedMs() const override { return steady_.elapsedMs(); }
    QDateTime now() const override;
    QDateTime nowUtc() const override { return steady_.nowUtc(); }

    const QTimeZone& zone() const;

private:
    static constexpr qint64 Never = std::numeric_limits<qint64>::min();

    const AlarmClock& steady_;
    const ZoneName zoneName_;
    mutable qint64 checkedAtMs_ = Never;
    mutable QByteArray name_;
    mutable QTimeZone zone_;
};
