/*
 * Readies the process's descriptors on POSIX systems: the three standard ones are filled where
 * closed, and the limit on open files is raised.
 */
#include "ProcessSetup.h"

#include <fcntl.h>
#include <sys/resource.h>

namespace simprocess {

void keepStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1) {
            ::open("/dev/null", O_RDWR); // takes the lowest free number, this one
        }
    }
}

long raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return -1;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        // A process may raise its soft limit this far without special rights.
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur == RLIM_INFINITY ? -1 : long(limit.rlim_cur);
}

} // namespace simprocess
