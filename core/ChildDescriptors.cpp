#include "core/ChildDescriptors.h"

#include <QProcess>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
constexpr int FirstInherited = 3;

// Runs in the child between fork and exec, so async-signal-safe calls only. Marked
// rather than closed: QProcess reports a failed exec through a pipe of its own, which
// must stay open until the exec, and closes itself when the exec succeeds.
void markAllCloseOnExec() {
    if (::close_range(FirstInherited, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // Kernels before 5.11 know no such flag: every number below the limit, one by one.
    rlimit limit{};
    const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                            ? limit.rlim_cur
                            : 65536;
    for (rlim_t fd = FirstInherited; fd < last; ++fd) {
        const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0)
            ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    }
}
} // namespace

void inheritOnlyStandardDescriptors(QProcess& process) {
    process.setChildProcessModifier(markAllCloseOnExec);
}
