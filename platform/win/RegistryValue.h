#pragma once

#include "platform/win/RegistryRoots.h"

#include <cstdint>
#include <optional>
#include <string>

namespace winplatform {

// The About dialog's reader: opens the key with read and write rights (0x2003F), so
// a key the registry refuses those rights on reads as missing. A string value is
// taken up to its first NUL, a DWORD as its decimal text, any other type leaves
// keyVal as it was and still counts as read. A value that is not read empties keyVal.
bool GetKeyValue(std::uint32_t keyRoot, const std::string& keyName, const std::string& subKeyRef,
                 std::string& keyVal);

inline constexpr std::uint32_t GetKeyValueAccess = 0x2003F;

// A stored value with its registry type (REG_SZ 1, REG_DWORD 4, ...), read with
// query rights only; nothing when the key or the value is missing.
struct StoredValue {
    std::uint32_t type = 0;
    std::string data;
};
std::optional<StoredValue> readValue(std::uint32_t root, const std::string& keyName,
                                     const std::string& valueName);

} // namespace winplatform
