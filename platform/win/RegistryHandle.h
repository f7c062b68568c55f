#pragma once

#include <cstdint>
#include <windows.h>

// Shared by the registry cores' sources only: a root number as the handle the
// registry functions take, and an open key that closes itself.
namespace winplatform {

// The predefined roots are sign-extended 32-bit values, as <windows.h> writes them.
inline HKEY rootHandle(std::uint32_t root) {
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(root)));
}

class OpenKey {
public:
    OpenKey(std::uint32_t root, const char* path, REGSAM access)
        : status_(RegOpenKeyExA(rootHandle(root), path, 0, access, &key_)) {}
    ~OpenKey() {
        if (status_ == ERROR_SUCCESS)
            RegCloseKey(key_);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    bool isOpen() const { return status_ == ERROR_SUCCESS; }
    HKEY handle() const { return key_; }

private:
    HKEY key_ = nullptr;
    LSTATUS status_;
};

} // namespace winplatform
