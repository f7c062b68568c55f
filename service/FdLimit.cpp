#include "service/FdLimit.h"

#include "publish/modbus/ModbusServer.h"
#include "service/ServiceConfig.h"

#include <sys/resource.h>

namespace fdlimit {

namespace {
// Standard streams, the signal pipe, Qt's own event descriptors, the exposer's threads.
constexpr long Base = 64;
// A link and a history day file.
constexpr long PerModule = 2;
// The one broker connection of the fleet: its socket, the library's wake-up pair, some
// spare.
constexpr long MqttConnection = 4;
} // namespace

long raiseToHard() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur == RLIM_INFINITY ? 1L << 30 : long(limit.rlim_cur);
}

long hardLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    return limit.rlim_max == RLIM_INFINITY ? 1L << 30 : long(limit.rlim_max);
}

long neededFor(const ServiceConfig& config) {
    long perModule = PerModule;
    if (config.modbus)
        perModule += 1 + publish::ModbusServer::MaxClients;
    return Base + (config.mqtt ? MqttConnection : 0) + perModule * long(config.modules.size());
}

} // namespace fdlimit
