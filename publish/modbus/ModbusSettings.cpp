/*
 * Checks the address, unit id, idle time and allowed clients in that order and returns at the
 * first failure, so the text names one problem at a time and is empty only when all of them pass.
 */
#include "publish/modbus/ModbusSettings.h"

#include "publish/ListenAddress.h"

namespace publish {

QString validate(const ModbusSettings& settings) {
    QString error;
    if (!parseListenAddress(settings.listen, &error))
        return QStringLiteral("Modbus TCP: ") + error;
    // Both limits are themselves allowed: 1 and 247 pass, 0 and 248 are refused.
    if (settings.unit < ModbusSettings::LowestUnit || settings.unit > ModbusSettings::HighestUnit)
        return QStringLiteral("Modbus TCP: the unit id must be %1 to %2, not %3")
            .arg(ModbusSettings::LowestUnit)
            .arg(ModbusSettings::HighestUnit)
            .arg(settings.unit);
    if (settings.idleSeconds < ModbusSettings::LowestIdleSeconds ||
        settings.idleSeconds > ModbusSettings::HighestIdleSeconds)
        return QStringLiteral("Modbus TCP: the idle time must be %1 to %2 seconds, not %3")
            .arg(ModbusSettings::LowestIdleSeconds)
            .arg(ModbusSettings::HighestIdleSeconds)
            .arg(settings.idleSeconds);
    // An empty list skips the loop and passes.
    for (const QString& client : settings.allow) {
        if (!isIPv4(client))
            return QStringLiteral("Modbus TCP: allowed client \"%1\" is no IPv4 address")
                .arg(client);
    }
    return {};
}

} // namespace publish
