#pragma once

#include "platform/win/RegistryRoots.h"

#include <cstdint>
#include <string>

// The autostart entry: a string value under the per-user Run key. Texts are in the
// system's ANSI code page.
namespace winplatform {

struct RunKey {
    std::uint32_t root = RootCurrentUser;
    std::string path = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    // Query and set value, create sub key, enumerate, notify, create link.
    std::uint32_t access = 63;
};

// Writes valueData as a REG_SZ value; true when it was written. A second write
// replaces the first.
bool SetRunValue(const std::string& valueName, const std::string& valueData,
                 const RunKey& key = {});
// True when the value was there and is gone; false for a missing value too.
bool DeleteRunValue(const std::string& valueName, const RunKey& key = {});

// The data that starts a program: its path in double quotes, so that a path with
// blanks cannot be read as a shorter program followed by arguments.
std::string runCommand(const std::string& programPath);

} // namespace winplatform
