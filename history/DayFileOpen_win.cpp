#include "history/DayFileOpen.h"

#include <QFileInfo>
#include <io.h>
#include <windows.h>

// Windows has no FIFOs in a folder and opens no device by a file's name there; a link
// (a shortcut or a junction) is refused all the same, as on the other systems.
namespace history {

bool isPlainFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile() && !info.isSymLink() && !info.isJunction();
}

void syncDayFile(const QFile& file) {
    if (file.isOpen())
        ::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(file.handle())));
}

// Flushing a whole volume takes an administrator: each file is synced on its own.
void syncFileSystem(const QString&) {}

// A folder's ACL is the user's profile's unless set otherwise: not judged here.
bool writableByOthers(const QString&) {
    return false;
}

bool openDayFile(QFile& file, const QString& path, DayFileAccess access, QString& error) {
    const QFileInfo info(path);
    if (access == DayFileAccess::Create && (info.exists() || info.isSymLink())) {
        error = QStringLiteral("already there");
        return false;
    }
    if (access != DayFileAccess::Create && !isPlainFile(path)) {
        error = info.exists() || info.isSymLink() ? QStringLiteral("not a regular file")
                                                  : QStringLiteral("does not exist");
        return false;
    }
    file.setFileName(path);
    const QIODevice::OpenMode mode =
        access == DayFileAccess::Read
            ? QIODevice::OpenMode(QIODevice::ReadOnly)
            : QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;
    if (!file.open(access == DayFileAccess::Create ? mode | QIODevice::NewOnly : mode)) {
        error = file.errorString();
        return false;
    }
    return true;
}

} // namespace history
