/*
 * Reads and raises the process's limit on open descriptors through getrlimit and setrlimit; a
 * failed first read gives 0.
 */
#include "service/FdLimit.h"

#include <sys/resource.h>

namespace fdlimit {

long raiseToHard() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        // Read back after the raise, so a refused one returns the limit still in force.
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur == RLIM_INFINITY ? Unlimited : long(limit.rlim_cur);
}

long hardLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    return limit.rlim_max == RLIM_INFINITY ? Unlimited : long(limit.rlim_max);
}

} // namespace fdlimit
