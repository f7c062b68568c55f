/*
 * Reads a single registry value and turns it into text. Both public readers open the key through
 * OpenKey for the length of one call and leave the decoding to query. They differ in the rights
 * they ask for and in how they report a value that was not read.
 */
#include "platform/win/RegistryValue.h"

#include "platform/win/RegistryHandle.h"

#include <array>
#include <cstring>

namespace winplatform {
namespace {
// Values longer than this fail to read, as they do in the module's own program.
constexpr DWORD BufferSize = 1024;

std::optional<StoredValue> query(const OpenKey& key, const std::string& valueName) {
    std::array<char, BufferSize> buffer{}; // all NUL, so a string is cut below
    DWORD type = 0;
    DWORD size = BufferSize;
    if (RegQueryValueExA(key.handle(), valueName.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    StoredValue value;
    value.type = type;
    // The registry does not tie a value's size to its type, so four bytes must be there before
    // they are copied. The number is unsigned: bytes 0A 00 00 00 give "10", FF FF FF FF gives
    // "4294967295".
    if (type == REG_DWORD && size >= sizeof(DWORD)) {
        DWORD number = 0;
        std::memcpy(&number, buffer.data(), sizeof number);
        value.data = std::to_string(number);
    } else {
        // Bounded by size because stored text may lack its terminating NUL.
        value.data.assign(buffer.data(), strnlen(buffer.data(), size));
    }
    return value;
}
} // namespace

bool GetKeyValue(std::uint32_t keyRoot, const std::string& keyName, const std::string& subKeyRef,
                 std::string& keyVal) {
    const OpenKey key(keyRoot, keyName.c_str(), GetKeyValueAccess);
    const std::optional<StoredValue> value =
        key.isOpen() ? query(key, subKeyRef) : std::optional<StoredValue>();
    if (!value) {
        keyVal.clear();
        return false;
    }
    if (value->type == REG_SZ || value->type == REG_DWORD)
        keyVal = value->data;
    return true;
}

std::optional<StoredValue> readValue(std::uint32_t root, const std::string& keyName,
                                     const std::string& valueName) {
    const OpenKey key(root, keyName.c_str(), KEY_QUERY_VALUE);
    if (!key.isOpen())
        return std::nullopt;
    return query(key, valueName);
}

} // namespace winplatform
