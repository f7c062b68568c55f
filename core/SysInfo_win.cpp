#include "core/MsgBox.h"
#include "core/SysInfo.h"
#include "platform/win/RegistryValue.h"
#include "platform/win/SysInfoKeys.h"

// The registry holds the answer on Windows; texts cross into it in the ANSI code page.

namespace sysinfo {

bool GetKeyValue(quint32 KeyRoot, const QString& KeyName, const QString& SubKeyRef,
                 QString& KeyVal) {
    std::string value = KeyVal.toLocal8Bit().toStdString();
    const bool read = winplatform::GetKeyValue(KeyRoot, KeyName.toLocal8Bit().toStdString(),
                                               SubKeyRef.toLocal8Bit().toStdString(), value);
    KeyVal = QString::fromLocal8Bit(value);
    return read;
}

void StartSysInfo() {
    if (winplatform::StartSysInfo())
        return;
    MsgBox(QStringLiteral("Systeminformationprogramm not available."), QStringLiteral("ZAV"),
           MsgIcon::Information);
}

} // namespace sysinfo
