#include "platform/win/InstanceMutex.h"

#include <windows.h>

namespace winplatform {

InstanceMutex::InstanceMutex(const std::string& name)
    : handle_(CreateMutexA(nullptr, FALSE, name.c_str())) {
    const DWORD error = GetLastError();
    // Access denied: the name exists but belongs to another account in this session.
    heldElsewhere_ = error == ERROR_ALREADY_EXISTS || (!handle_ && error == ERROR_ACCESS_DENIED);
    if (heldElsewhere_ && handle_) {
        CloseHandle(handle_);
        handle_ = nullptr;
    }
}

InstanceMutex::~InstanceMutex() {
    if (handle_)
        CloseHandle(handle_);
}

} // namespace winplatform
