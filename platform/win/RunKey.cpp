#include "platform/win/RunKey.h"

#include "platform/win/RegistryHandle.h"

namespace winplatform {

bool SetRunValue(const std::string& valueName, const std::string& valueData, const RunKey& key) {
    const OpenKey run(key.root, key.path.c_str(), key.access);
    if (!run.isOpen())
        return false;
    // The length counts the bytes of the text and its terminating zero.
    const auto length = static_cast<DWORD>(valueData.size() + 1);
    return RegSetValueExA(run.handle(), valueName.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(valueData.c_str()),
                          length) == ERROR_SUCCESS;
}

bool DeleteRunValue(const std::string& valueName, const RunKey& key) {
    const OpenKey run(key.root, key.path.c_str(), key.access);
    if (!run.isOpen())
        return false;
    return RegDeleteValueA(run.handle(), valueName.c_str()) == ERROR_SUCCESS;
}

std::string runCommand(const std::string& programPath) {
    // A Windows path cannot hold a double quote, so nothing inside needs escaping.
    return '"' + programPath + '"';
}

} // namespace winplatform
