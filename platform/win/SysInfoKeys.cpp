/*
 * Finds the system-information program through the registry and starts it as a separate process.
 * StartSysInfo joins the two steps: the path from findSysInfoProgram goes straight into
 * startProgram. A failure in either comes back as false.
 */
#include "platform/win/SysInfoKeys.h"

#include "platform/win/RegistryValue.h"

#include <windows.h>

namespace winplatform {
namespace {
bool fileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
} // namespace

std::optional<std::string> findSysInfoProgram(const SysInfoKeys& keys) {
    std::string value;
    // A value read here ends the search with no check for the file, so the folder below is tried
    // only when this read fails.
    if (GetKeyValue(keys.root, keys.programKey, keys.programValue, value))
        return value;
    if (GetKeyValue(keys.root, keys.folderKey, keys.folderValue, value)) {
        std::string program = value + "\\MSINFO32.EXE";
        if (fileExists(program))
            return program;
    }
    return std::nullopt;
}

bool startProgram(const std::string& path) {
    // A stored empty text counts as found, so an empty path can arrive here.
    if (path.empty())
        return false;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Without this flag wShowWindow is ignored.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    // The command line is written to by CreateProcessA, so it is a copy.
    std::string commandLine = '"' + path + '"';
    if (!CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return false;
    // Closing both handles does not end the program; keeping them would leak them.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool StartSysInfo(const SysInfoKeys& keys) {
    const std::optional<std::string> program = findSysInfoProgram(keys);
    return program && startProgram(*program);
}

} // namespace winplatform
