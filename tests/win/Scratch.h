#pragma once

#include <cstdint>
#include <string>
#include <windows.h>

// Test fixtures: a registry key and a folder of the test's own, removed afterwards,
// and this test program started again as a second process.
namespace wintest {

// A key under HKEY_CURRENT_USER\Software\ZAV-test, made empty and removed again.
class ScratchKey {
public:
    explicit ScratchKey(const std::string& name);
    ~ScratchKey();
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    // The path below HKEY_CURRENT_USER, and that of a sub-key.
    const std::string& path() const { return path_; }
    std::string sub(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

// Writes a value of any type under root\keyPath, making the key where needed.
bool writeValue(std::uint32_t root, const std::string& keyPath, const std::string& name, DWORD type,
                const void* data, DWORD size);
bool writeString(std::uint32_t root, const std::string& keyPath, const std::string& name,
                 const std::string& text, DWORD type = REG_SZ);
bool writeDword(std::uint32_t root, const std::string& keyPath, const std::string& name,
                DWORD number);
void deleteTree(std::uint32_t root, const std::string& keyPath);
// The stored length of a value in bytes, 0 when it is missing.
DWORD storedSize(std::uint32_t root, const std::string& keyPath, const std::string& name);
// Gives everyone read rights only on a key below HKEY_CURRENT_USER, as a locked-down
// machine does with keys a user may not change.
bool denyAllButRead(const std::string& keyPath);

// An empty folder in the temporary folder, removed with what it holds.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

bool fileExists(const std::string& path);
bool touchFile(const std::string& path);

// This test program, started again with the arguments given; the handle is closed
// with the object. waitExit gives the exit code, or -1 after the time-out.
class ChildProcess {
public:
    explicit ChildProcess(const std::string& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return process_.hProcess != nullptr; }
    int waitExit(DWORD milliseconds = 30000);
    void kill();

private:
    PROCESS_INFORMATION process_{};
};

std::string selfPath();

} // namespace wintest
