/*
 * Sets up and clears away what the Windows tests touch outside their own memory: registry keys,
 * temporary folders and a second process. The fixture classes acquire in the constructor and clean
 * up in the destructor, so a test need only keep the object in scope. The registry helpers take
 * the root as a 32-bit number, which handleOf turns into a key handle, and writeString and
 * writeDword both go through writeValue.
 */
#include "Scratch.h"

#include "platform/win/RegistryRoots.h"

#include <aclapi.h>
#include <shellapi.h>

namespace wintest {
namespace {
HKEY handleOf(std::uint32_t root) {
    // The step through LONG sign-extends, as the Windows headers do for predefined keys: on
    // 64-bit, 0x80000001 becomes 0xFFFFFFFF80000001, which equals HKEY_CURRENT_USER. Widening the
    // unsigned number directly would give a different handle.
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(root)));
}
} // namespace

ScratchKey::ScratchKey(const std::string& name) : path_("Software\\ZAV-test\\" + name) {
    // Values left by a run that ended before its destructor would otherwise show up in this one.
    deleteTree(winplatform::RootCurrentUser, path_);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) == ERROR_SUCCESS)
        RegCloseKey(key);
}

ScratchKey::~ScratchKey() {
    deleteTree(winplatform::RootCurrentUser, path_);
}

bool writeValue(std::uint32_t root, const std::string& keyPath, const std::string& name, DWORD type,
                const void* data, DWORD size) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(handleOf(root), keyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LSTATUS status =
        RegSetValueExA(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool writeString(std::uint32_t root, const std::string& keyPath, const std::string& name,
                 const std::string& text, DWORD type) {
    // The extra byte stores the terminating NUL with the text, so "abc" is written as 4 bytes.
    return writeValue(root, keyPath, name, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

bool writeDword(std::uint32_t root, const std::string& keyPath, const std::string& name,
                DWORD number) {
    return writeValue(root, keyPath, name, REG_DWORD, &number, sizeof number);
}

void deleteTree(std::uint32_t root, const std::string& keyPath) {
    // Results are ignored, so deleting a key that does not exist is harmless; the ScratchKey
    // constructor relies on that.
    RegDeleteTreeA(handleOf(root), keyPath.c_str());
    RegDeleteKeyA(handleOf(root), keyPath.c_str());
}

DWORD storedSize(std::uint32_t root, const std::string& keyPath, const std::string& name) {
    DWORD size = 0;
    // With no data buffer the call only reports the size. A value of zero length also gives 0,
    // just like a missing one.
    if (RegGetValueA(handleOf(root), keyPath.c_str(), name.c_str(), RRF_RT_ANY, nullptr, nullptr,
                     &size) != ERROR_SUCCESS)
        return 0;
    return size;
}

bool denyAllButRead(const std::string& keyPath) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, WRITE_DAC, &key) != ERROR_SUCCESS)
        return false;
    EXPLICIT_ACCESS_A access{};
    access.grfAccessPermissions = KEY_READ;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    access.Trustee.ptstrName = const_cast<char*>("EVERYONE");
    PACL acl = nullptr;
    // No old list is passed in, so the new one holds this single entry and replaces the key's
    // former rights instead of adding to them.
    bool done = SetEntriesInAclA(1, &access, nullptr, &acl) == ERROR_SUCCESS;
    if (done) {
        SECURITY_DESCRIPTOR descriptor;
        done = InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
               SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) &&
               RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor) == ERROR_SUCCESS;
        // The descriptor only points to the list, so it may be freed only after RegSetKeySecurity
        // has used it.
        LocalFree(acl);
    }
    RegCloseKey(key);
    return done;
}

ScratchFolder::ScratchFolder(const std::string& name) {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA ends its result with a backslash, so the name follows directly.
    path_ = std::string(temp) + name;
    CreateDirectoryA(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() {
    // SHFileOperation wants a list ending in two NULs.
    std::string from = path_ + '\0';
    SHFILEOPSTRUCTA operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NO_UI;
    SHFileOperationA(&operation);
}

bool fileExists(const std::string& path) {
    // True for a folder as well as for a file.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool touchFile(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

std::string selfPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

ChildProcess::ChildProcess(const std::string& arguments) {
    const std::string self = selfPath();
    // The quotes keep a program path with blanks together as argv[0], so the arguments start at
    // argv[1].
    std::string commandLine = '"' + self + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessA(self.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process_))
        process_ = {};
}

ChildProcess::~ChildProcess() {
    if (!started())
        return;
    // A wait of 0 only polls: a child still running is killed, so none outlives its object.
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
        kill();
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

int ChildProcess::waitExit(DWORD milliseconds) {
    // A time-out leaves the child running, so a caller may wait again or kill it.
    if (!started() || WaitForSingleObject(process_.hProcess, milliseconds) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<int>(code);
}

void ChildProcess::kill() {
    TerminateProcess(process_.hProcess, 99);
    // TerminateProcess returns before the process is gone; waiting lets a caller count on its
    // mutexes being released.
    WaitForSingleObject(process_.hProcess, 30000);
}

} // namespace wintest
