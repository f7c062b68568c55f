#include "core/HistoryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace settings {
namespace {
QString dataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ZAV");
}

bool makePrivate(const QString& path) {
    constexpr QFileDevice::Permissions ownerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    // Made with the mode at once, so no other user finds it open meanwhile.
    if (!QDir().exists(path) && !QDir().mkdir(path, ownerOnly) && !QDir().exists(path))
        return false;
    return QFile::setPermissions(path, ownerOnly);
}
} // namespace

QString defaultHistoryFolder() {
    return dataFolder() + QStringLiteral("/history");
}

bool makeHistoryFolderPrivate() {
    const QString data = dataFolder();
    // The data location's own parents ($HOME/.local/share) are the system's concern.
    QDir().mkpath(QFileInfo(data).path());
    return makePrivate(data) && makePrivate(defaultHistoryFolder());
}
} // namespace settings
