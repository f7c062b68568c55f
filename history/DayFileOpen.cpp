/*
 * Opens day files by descriptor and checks that what was opened is a regular file, then hands the
 * descriptor to the caller's QFile. The flags for the system call and the QFile mode are both
 * derived from the same DayFileAccess and must agree. The other functions sync files and inspect
 * entries; a failed sync is not reported.
 */
#include "history/DayFileOpen.h"

#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace history {

namespace {
int flagsFor(DayFileAccess access) {
    // O_NONBLOCK: opening a FIFO would otherwise wait for its other end; on a plain
    // file it changes nothing.
    constexpr int always = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    switch (access) {
    case DayFileAccess::Read:
        return O_RDONLY | always;
    case DayFileAccess::Append:
        return O_WRONLY | O_APPEND | always;
    case DayFileAccess::Create:
        return O_WRONLY | O_APPEND | O_CREAT | O_EXCL | always;
    }
    return O_RDONLY | always;
}

// Unbuffered, so a written line reaches the system at once and syncDayFile finds nothing held back
// in the QFile.
QIODevice::OpenMode modeFor(DayFileAccess access) {
    return access == DayFileAccess::Read
               ? QIODevice::OpenMode(QIODevice::ReadOnly)
               : QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;
}
} // namespace

bool openDayFile(QFile& file, const QString& path, DayFileAccess access, QString& error) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), flagsFor(access), 0666);
    if (fd < 0) {
        // A link (ELOOP), a folder (EISDIR) or a FIFO without a reader (ENXIO) shows
        // here already; the entry tells them from a real failure.
        const int failure = errno;
        // errno was saved first because lstat may overwrite it.
        struct stat entry {};
        const bool other = ::lstat(name.constData(), &entry) == 0 && !S_ISREG(entry.st_mode);
        error = other ? QStringLiteral("not a regular file")
                      : QString::fromLocal8Bit(std::strerror(failure));
        return false;
    }
    // Asks the descriptor, not the path, so the answer holds even if the name has been replaced
    // since. A FIFO opened for reading gets this far and is refused here.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = QStringLiteral("not a regular file");
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From a successful open on, the QFile owns the descriptor and closes it.
    if (!file.open(fd, modeFor(access), QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = file.errorString();
        return false;
    }
    return true;
}

void syncDayFile(const QFile& file) {
    if (file.isOpen())
        ::fdatasync(file.handle());
}

void syncFileSystem(const QString& folder) {
    // syncfs takes any descriptor on the file system, so the folder's own will do.
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

bool isPlainFile(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool writableByOthers(const QString& folder) {
    // stat follows a link, so the folder it leads to is judged. Mode 0775 gives true, 0755 false,
    // and a folder that cannot be read false.
    struct stat info {};
    return ::stat(QFile::encodeName(folder).constData(), &info) == 0 &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

} // namespace history
