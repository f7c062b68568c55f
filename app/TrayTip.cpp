#include "app/TrayTip.h"

#include "history/Channels.h"
#include "measure/Umrechnung.h"

namespace {
constexpr qint16 PtcOn = 800;
constexpr qint16 PtcOff = 300;

QString valueText(history::ChannelKind kind, qint16 deviceValue, quint8 unitCode) {
    if (kind == history::ChannelKind::Ptc) {
        if (deviceValue == PtcOn)
            return QStringLiteral("ON");
        if (deviceValue == PtcOff)
            return QStringLiteral("OFF");
        return QStringLiteral("---");
    }
    // From device units nothing overflows; an unknown unit shows the value unconverted.
    qint16 value = deviceValue;
    DevToUnit(unitCode, value);
    const QString suffix = QString::fromUtf16(unitSuffixFor(unitCode));
    return suffix.isEmpty() ? QString::number(value) : QString::number(value) + u' ' + suffix;
}
} // namespace

QString trayTipText(const std::optional<Snapshot>& latest, quint8 unitCode) {
    QString tip = QString::fromUtf16(TrayTipFixedText);
    if (!latest)
        return tip;
    if (latest->link != Snapshot::Link::Ok)
        return tip + QStringLiteral("\nno data");
    for (int channel = 0; channel < 3; ++channel) {
        const auto kind = history::channelKind(latest->sensorOption, channel);
        if (kind == history::ChannelKind::Unused)
            continue;
        tip += QStringLiteral("\nChannel %1: ").arg(channel + 1) +
               valueText(kind, latest->deviceValue[std::size_t(channel)], unitCode);
    }
    return tip;
}
