#include "service/KnownFolder.h"

#include <QDir>
#include <shlobj.h>

namespace knownfolder {

QString programData() {
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = QDir::toNativeSeparators(QString::fromWCharArray(path));
    // The shell allocates the string even when the call fails.
    CoTaskMemFree(path);
    return folder;
}

} // namespace knownfolder
