#pragma once

#include <QString>

// Where zavd looks when neither its command line nor its file names a place. The
// platform is a parameter, so the Windows rules are checked on Linux as well.
namespace defaultpaths {

enum class Platform { Linux, Windows };

#ifdef Q_OS_WIN
inline constexpr Platform ThisPlatform = Platform::Windows;
#else
inline constexpr Platform ThisPlatform = Platform::Linux;
#endif

// The program-data folder the Windows paths are made in: the one the shell names, else
// the ProgramData variable's value (empty where neither is known).
QString programData(const QString& knownFolder, const QString& variable);

// /etc/zav/zavd.conf; on Windows ZAV\zavd.conf in the program-data folder (the
// ProgramData variable's value, C:\ProgramData where it is empty).
QString configFile(Platform platform, const QString& programData);

// The state directory the service manager hands over, else /var/lib/zav, or on Windows
// ZAV\history in the program-data folder. systemd's STATE_DIRECTORY lists several folders
// separated by ':', of which the first is taken; on Windows ':' follows the drive letter.
QString historyDir(Platform platform, const QString& stateDirectory, const QString& programData);

// The Windows service's log, ZAV\zavd.log in the program-data folder (on Linux the
// journal takes the lines).
QString serviceLogFile(const QString& programData);

} // namespace defaultpaths
