#include "service/StateFolder.h"

#include <QDir>
#include <QFileInfo>

namespace statefolder {

void makeHistoryFolder(const QString& path) {
    if (path.isEmpty())
        return;
    const QString folder = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo::exists(folder))
        return;
    constexpr QFileDevice::Permissions groupReads =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser |
        QFileDevice::ReadGroup | QFileDevice::ExeGroup;
    // The parents as any other program makes them; the folder itself with its mode at
    // once, so it is never open to others meanwhile.
    QDir().mkpath(QFileInfo(folder).path());
    QDir().mkdir(folder, groupReads);
}

} // namespace statefolder
