#include "app/TrayTip.h"

#include "core/Channels.h"
#include "measure/Umrechnung.h"

namespace {
// The fixed text and three channel lines fit without a second allocation.
constexpr qsizetype TipCapacity = 128;

void appendValue(QString& tip, sensors::ChannelKind kind, qint16 deviceValue, quint8 unitCode,
                 QStringView suffix) {
    if (kind == sensors::ChannelKind::Ptc) {
        if (deviceValue == sensors::PtcOn)
            tip += QLatin1String("ON");
        else if (deviceValue == sensors::PtcOff)
            tip += QLatin1String("OFF");
        else
            tip += QLatin1String("---");
        return;
    }
    // From device units nothing overflows; an unknown unit shows the value unconverted.
    qint16 value = deviceValue;
    DevToUnit(unitCode, value);
    tip += QString::number(value);
    if (!suffix.isEmpty()) {
        tip += u' ';
        tip += suffix;
    }
}
} // namespace

// Built each cycle: appended in place, the suffix looked up once.
QString trayTipText(const std::optional<Snapshot>& latest, quint8 unitCode) {
    QString tip = QString::fromUtf16(TrayTipFixedText);
    if (!latest)
        return tip;
    if (latest->link != Snapshot::Link::Ok)
        return tip + QLatin1String("\nno data");
    tip.reserve(TipCapacity);
    const QStringView suffix(unitSuffixFor(unitCode));
    for (int channel = 0; channel < 3; ++channel) {
        const auto kind = sensors::channelKind(latest->sensorOption, channel);
        if (kind == sensors::ChannelKind::Unused)
            continue;
        tip += QLatin1String("\nChannel ");
        tip += QChar(u'1' + channel);
        tip += QLatin1String(": ");
        appendValue(tip, kind, latest->deviceValue[std::size_t(channel)], unitCode, suffix);
    }
    return tip;
}
