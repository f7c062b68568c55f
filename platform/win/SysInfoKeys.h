#pragma once

#include "platform/win/RegistryRoots.h"

#include <cstdint>
#include <optional>
#include <string>

// The system-information program of the About dialog, found through two registry
// values under HKEY_LOCAL_MACHINE.
namespace winplatform {

struct SysInfoKeys {
    std::uint32_t root = RootLocalMachine;
    std::string programKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
    std::string programValue = "PATH";
    std::string folderKey = "SOFTWARE\\Microsoft\\Shared Tools Location";
    std::string folderValue = "MSINFO";
};

// What to start: the program the first value names, as read (even when it cannot be
// started); else, when the second value names a folder holding "MSINFO32.EXE", that
// file; else nothing.
std::optional<std::string> findSysInfoProgram(const SysInfoKeys& keys = {});

// Starts a program in a normal window with the focus; true when it was started.
bool startProgram(const std::string& path);

// Finds and starts the system-information program; false when none was found or it
// could not be started, which the caller reports.
bool StartSysInfo(const SysInfoKeys& keys = {});

} // namespace winplatform
