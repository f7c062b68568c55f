#pragma once

#include <QString>
#include <QtGlobal>

// The system-information program of the About dialog.
namespace sysinfo {

inline constexpr quint32 HKEY_LOCAL_MACHINE = 0x80000002;

// Reads one value of the platform's key-value store into KeyVal; true when it was
// read. Linux has no registry: the one value the program asks for, the path of the
// system-information program ("SOFTWARE\Microsoft\Shared Tools\MSINFO", "PATH"), is
// answered with the first program of a short list found on PATH. Every other value
// is missing. A missing value empties KeyVal.
bool GetKeyValue(quint32 KeyRoot, const QString& KeyName, const QString& SubKeyRef,
                 QString& KeyVal);

// Starts the system-information program; when none is found or it cannot be
// started, says so in a message box.
void StartSysInfo();

} // namespace sysinfo
