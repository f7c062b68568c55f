#include "core/ChildDescriptors.h"

#include <QByteArrayList>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// The grandchild's end of the report pipe: its errno when the exec fails. Async-signal-safe
// calls only, as above.
[[noreturn]] void execOrReport(char* const argv[], int report) {
    ::signal(SIGPIPE, SIG_DFL); // Qt ignores it in this process
    markAllCloseOnExec();       // the report end is close-on-exec already
    ::execv(argv[0], argv);
    const int error = errno;
    [[maybe_unused]] const auto written = ::write(report, &error, sizeof error);
    ::_exit(127);
}
} // namespace

void inheritOnlyStandardDescriptors(QProcess& process) {
    process.setChildProcessModifier(markAllCloseOnExec);
}

// Qt's detached start as it is on Linux (a fork for a new session, a second fork whose
// child the system reaps), with the descriptors marked in the last child.
bool startDetachedWithStandardDescriptors(const QString& program, const QStringList& arguments) {
    const QString path = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return false;
    QByteArrayList encoded{QFile::encodeName(path)};
    for (const QString& argument : arguments)
        encoded << argument.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& text : encoded)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
            execOrReport(argv.data(), report[1]);
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        return false;
    }
    // End of file: the exec went through and the first child has ended.
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return got == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
