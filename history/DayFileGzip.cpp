/*
 * Turns a finished day file into a gzip twin beside it, and reads such a twin back into memory
 * whole. Compressing streams the plain file into a ".part" file, syncs that, renames it to ".gz",
 * syncs the folder and then removes the plain file. The order must stay: until the removal, a
 * crash still leaves the plain file to start from. Errors come back as text in the caller's
 * string.
 */
#include "history/DayFileGzip.h"

#include "history/DayFileOpen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace history {

namespace {
constexpr int Chunk = 64 * 1024;

// Reads errno, so it belongs straight after the call that failed.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The rename into place survives a crash once the folder's entry is synced too.
void syncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A full disk's own words where the file system refused the write (zlib passes errno
// on), zlib's where it failed itself.
QString gzipError(gzFile gz) {
    int code = Z_OK;
    const char* text = ::gzerror(gz, &code);
    if (code == Z_ERRNO)
        return systemError();
    return QString::fromLatin1(text);
}

// The plain file and the descriptor stay the caller's to close, and a false return leaves a
// partial file for compressDayFile to delete. A cancel is noticed between two chunks.
bool writeCompressed(QFile& plain, int out, QString& error, const std::atomic_bool& cancel) {
    // gzclose closes the descriptor it is given: a twin, so the file can be synced after.
    gzFile gz = ::gzdopen(::dup(out), "wb6");
    if (!gz) {
        error = QStringLiteral("cannot start compressing");
        return false;
    }
    QByteArray buffer(Chunk, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        if (cancel.load(std::memory_order_relaxed)) {
            error = QStringLiteral("cancelled");
            ok = false;
            break;
        }
        const qint64 n = plain.read(buffer.data(), Chunk);
        if (n < 0) {
            error = plain.errorString();
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // gzwrite returns the uncompressed bytes it took, 0 on an error, so anything but n is a
        // failure. n is at most 65536, so both casts keep its value.
        if (::gzwrite(gz, buffer.constData(), unsigned(n)) != int(n)) {
            error = gzipError(gz);
            ok = false;
            break;
        }
    }
    // The last of it written while its error can still be asked for.
    if (ok && ::gzflush(gz, Z_FINISH) != Z_OK) {
        error = gzipError(gz);
        ok = false;
    }
    // Also runs after a failure or a cancel, to free zlib's state and the twin descriptor; the
    // first error's text is kept.
    if (::gzclose(gz) != Z_OK && ok) {
        error = QStringLiteral("write failed");
        ok = false;
    }
    // Both descriptors share one open file, so this covers what zlib wrote. It must come before
    // the caller's rename, or a crash could leave a ".gz" with data missing.
    if (ok && ::fdatasync(out) != 0) {
        error = systemError();
        ok = false;
    }
    return ok;
}
} // namespace

bool compressDayFile(const QString& plainPath, QString& error, const std::atomic_bool& cancel) {
    const QString target = plainPath + QStringLiteral(".gz");
    const QString part = target + QStringLiteral(".part");
    const QFileInfo there(target);
    // exists() follows links, so a link that leads nowhere shows only through isSymLink().
    if (there.exists() || there.isSymLink()) {
        error = QStringLiteral("a compressed file of that name is there already");
        return false;
    }
    QFile plain;
    if (!openDayFile(plain, plainPath, DayFileAccess::Read, error))
        return false;
    // What an earlier run left half done; only a plain file is ours to remove.
    if (isPlainFile(part))
        QFile::remove(part);
    const QByteArray partName = QFile::encodeName(part);
    const int out =
        ::open(partName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        error = part + QStringLiteral(": ") + systemError();
        return false;
    }
    const bool written = writeCompressed(plain, out, error, cancel);
    ::close(out);
    if (!written) {
        QFile::remove(part);
        return false;
    }
    if (::rename(partName.constData(), QFile::encodeName(target).constData()) != 0) {
        error = systemError();
        QFile::remove(part);
        return false;
    }
    syncFolder(QFileInfo(plainPath).absolutePath());
    if (!QFile::remove(plainPath)) {
        error = QStringLiteral("compressed, but the plain file stays: ") + plain.errorString();
        return false;
    }
    return true;
}

std::optional<QByteArray> readCompressedDayFile(const QString& path, qint64 limit, QString& error) {
    QFile file;
    if (!openDayFile(file, path, DayFileAccess::Read, error))
        return std::nullopt;
    // zlib closes the twin and QFile its own descriptor. They share one read position, so nothing
    // may be read through the QFile first.
    gzFile gz = ::gzdopen(::dup(file.handle()), "rb");
    if (!gz) {
        error = QStringLiteral("cannot read it compressed");
        return std::nullopt;
    }
    QByteArray content;
    QByteArray buffer(Chunk, Qt::Uninitialized);
    std::optional<QByteArray> result;
    for (;;) {
        const int n = ::gzread(gz, buffer.data(), unsigned(Chunk));
        if (n < 0) {
            int code = 0;
            error = QString::fromLatin1(::gzerror(gz, &code));
            break;
        }
        if (n == 0) {
            // Set at the end of the data alone: after an error or past the limit the caller gets
            // nothing, not a part.
            result = std::move(content);
            break;
        }
        // Checked before appending, so content never outgrows the limit. With a limit of 100000,
        // chunks of 65536 and 34464 bytes still pass; one byte more is refused.
        if (content.size() + n > limit) {
            error = QStringLiteral("larger than %1 MiB uncompressed").arg(limit >> 20);
            break;
        }
        content.append(buffer.constData(), n);
    }
    ::gzclose(gz);
    return result;
}

} // namespace history
