#include "publish/metrics/MetricsExposer.h"
#include "publish/modbus/ModbusAdapter.h"
#include "service/FdLimit.h"
#include "service/ServiceConfig.h"

namespace fdlimit {

namespace {
// Standard streams, the signal pipe, Qt's own event descriptors, some spare.
constexpr long Base = 64;
// A link and a history day file.
constexpr long PerModule = 2;
// The one broker connection of the fleet: its socket, the library's wake-up pair, some
// spare.
constexpr long MqttConnection = 4;
} // namespace

long neededFor(const ServiceConfig& config) {
    // The fleet's one Modbus listener: its socket, its wake-up descriptor and its clients.
    const long modbus = config.modbus ? 2 + publish::ModbusMaxClients : 0;
    // The scrape endpoint's server and the most connections it holds at once.
    const long metrics = config.prometheusListen
                             ? publish::MetricsServerDescriptors + publish::MetricsMaxConnections
                             : 0;
    return Base + (config.mqtt ? MqttConnection : 0) + modbus + metrics +
           PerModule * long(config.modules.size());
}

} // namespace fdlimit
