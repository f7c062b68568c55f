#include "core/SysInfo.h"

#include "core/ChildDescriptors.h"
#include "core/MsgBox.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <array>

namespace sysinfo {
namespace {
const QString MsinfoKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString MsinfoValue = QStringLiteral("PATH");
const QString LocationKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
const QString LocationValue = QStringLiteral("MSINFO");

// System profilers of the common Linux desktops, the most specific first.
constexpr std::array SysInfoPrograms{"hardinfo2", "hardinfo", "kinfocenter", "lshw-gtk"};

// The list order decides when several are installed: with only hardinfo and kinfocenter present,
// hardinfo is taken. Empty when there is none.
QString findSysInfoProgram() {
    for (const char* name : SysInfoPrograms) {
        // Not const, so the return moves it out.
        QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

// The helper outlives the program, so it must hold nothing of it: the broker's
// connection in particular, whose last will it would keep from being sent.
bool start(const QString& program) {
    return startDetachedWithStandardDescriptors(program);
}
} // namespace

bool GetKeyValue(quint32 KeyRoot, const QString& KeyName, const QString& SubKeyRef,
                 QString& KeyVal) {
    // Cleared before any check, so each failing return leaves the caller with an empty text rather
    // than an old one.
    KeyVal.clear();
    if (KeyRoot != HKEY_LOCAL_MACHINE)
        return false;
    if (KeyName.compare(MsinfoKey, Qt::CaseInsensitive) == 0 &&
        SubKeyRef.compare(MsinfoValue, Qt::CaseInsensitive) == 0) {
        KeyVal = findSysInfoProgram();
        return !KeyVal.isEmpty();
    }
    return false;
}

void StartSysInfo() {
    QString path;
    if (GetKeyValue(HKEY_LOCAL_MACHINE, MsinfoKey, MsinfoValue, path)) {
        // A program that is found but fails to start leads to the message, not to the next one in
        // the list.
        if (start(path))
            return;
    } else if (GetKeyValue(HKEY_LOCAL_MACHINE, LocationKey, LocationValue, path)) {
        const QString program = QDir(path).filePath(QStringLiteral("MSINFO32.EXE"));
        if (QFileInfo::exists(program) && start(program))
            return;
    }
    MsgBox(QStringLiteral("Systeminformationprogramm not available."), QStringLiteral("ZAV"),
           MsgIcon::Information);
}

} // namespace sysinfo
