/*
 * Checks the listen address, then the time-out, and returns the text for the first problem found.
 */
#include "publish/metrics/MetricsSettings.h"

#include "publish/ListenAddress.h"

namespace publish {

QString validate(const MetricsSettings& settings) {
    QString error;
    if (!parseListenAddress(settings.listen, &error))
        return QStringLiteral("Prometheus: ") + error;
    // Both limits are included: 100 and 600000 pass, 99 and 600001 do not.
    if (settings.requestTimeoutMs < 100 || settings.requestTimeoutMs > 600000)
        return QStringLiteral("Prometheus: the request time-out must be 100 to 600000 ms, not %1")
            .arg(settings.requestTimeoutMs);
    return {};
}

} // namespace publish
