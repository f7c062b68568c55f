#include "publish/modbus/ModbusSettings.h"

#include "publish/ListenAddress.h"

namespace publish {

QString validate(const ModbusSettings& settings) {
    QString error;
    if (!parseListenAddress(settings.listen, &error))
        return QStringLiteral("Modbus TCP: ") + error;
    if (settings.unit < ModbusSettings::LowestUnit || settings.unit > ModbusSettings::HighestUnit)
        return QStringLiteral("Modbus TCP: the unit id must be %1 to %2, not %3")
            .arg(ModbusSettings::LowestUnit)
            .arg(ModbusSettings::HighestUnit)
            .arg(settings.unit);
    for (const QString& client : settings.allow) {
        if (!isIPv4(client))
            return QStringLiteral("Modbus TCP: allowed client \"%1\" is no IPv4 address")
                .arg(client);
    }
    return {};
}

} // namespace publish
