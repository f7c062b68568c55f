/*
 * Reads a secret through POSIX calls, opening the file first and checking it afterwards. The
 * checks and the read use the same descriptor, so what was checked is what is read, even if the
 * path names another file by then. Any failure returns a short problem text and empty content,
 * also when part of the file had already been read.
 */
#include "publish/mqtt/SecretFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace publish {

namespace {
QString modeProblem(const struct stat& info, SecretKind kind) {
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("is not a regular file");
    // Root may read anything anyway, and systemd's credentials are root's.
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return QStringLiteral("is owned by another user; refused");
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("can be written by others; refused");
    // Mode 0640 passes for a key and is refused for a password; 0600 passes for both.
    const mode_t readers = kind == SecretKind::Password ? (S_IRGRP | S_IROTH) : S_IROTH;
    if ((info.st_mode & readers) != 0)
        return QStringLiteral("can be read by others; refused");
    return {};
}

QString unreadable(int failure) {
    return QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(failure));
}

// Closes the file on every return path. Copying is off because two owners would close the same
// number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};
} // namespace

SecretFileRead readSecretFile(const QString& path, SecretKind kind, qsizetype maxBytes) {
    const QByteArray name = QFile::encodeName(path);
    const int follow = kind == SecretKind::Password ? O_NOFOLLOW : 0;
    const Descriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | follow));
    if (fd.get() < 0) {
        // Saved at once, because the lstat below may overwrite errno.
        const int failure = errno;
        struct stat entry {};
        if (::lstat(name.constData(), &entry) != 0)
            return {{}, failure == ENOENT ? QStringLiteral("does not exist") : unreadable(failure)};
        // A link that O_NOFOLLOW turned away ends here: lstat describes the link itself, not its
        // target.
        if (!S_ISREG(entry.st_mode))
            return {{}, QStringLiteral("is not a regular file")};
        return {{}, unreadable(failure)};
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return {{}, unreadable(errno)};
    if (QString problem = modeProblem(info, kind); !problem.isEmpty())
        return {{}, problem};
    QByteArray content(maxBytes, Qt::Uninitialized);
    qsizetype got = 0;
    // One read may deliver less than asked, so the loop runs until maxBytes or the end of the
    // file. A longer file is cut at maxBytes without a problem text.
    while (got < maxBytes) {
        const ssize_t n = ::read(fd.get(), content.data() + got, size_t(maxBytes - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {{}, unreadable(errno)};
        if (n == 0)
            break;
        got += n;
    }
    content.truncate(got);
    return {content, {}};
}

} // namespace publish
