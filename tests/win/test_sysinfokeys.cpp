/*
 * Checks how the path of the system information program is found in the registry and how that
 * program is started. The look-up takes a program value first and otherwise a folder value, which
 * counts only if the folder holds MSINFO32.EXE. lookups and starting build these values under a
 * scratch key and pass a SysInfoKeys pointing there, while machineKeys calls the look-up without
 * arguments and so works on the real keys. getKeyValueResults tests the reading of a single value,
 * whose result and output text are checked separately.
 */
#include "Scratch.h"
#include "TableRunner.h"
#include "WinTests.h"
#include "platform/win/RegistryValue.h"
#include "platform/win/SysInfoKeys.h"

#include <optional>
#include <string>
#include <vector>

using namespace wintest;
using winplatform::RootCurrentUser;

namespace {
// The two values under a scratch key the look-up is pointed at.
winplatform::SysInfoKeys scratchKeys(const ScratchKey& scratch) {
    // The fields run root, program key and value name, folder key and value name; the tests write
    // under the same names, so both sides must change together.
    return {RootCurrentUser, scratch.sub("MSINFO"), "PATH", scratch.sub("Location"), "MSINFO"};
}

// Brackets keep an empty program apart from none: an empty string shows as [] and a missing one as
// (none), which the case of another type relies on.
std::string shown(const std::optional<std::string>& program) {
    return program ? "[" + *program + "]" : "(none)";
}

void lookups() {
    const ScratchFolder withProgram("zav-msinfo-with");
    const ScratchFolder empty("zav-msinfo-empty");
    check(touchFile(withProgram.file("MSINFO32.EXE")), "MSINFO32.EXE made");

    enum class Value { Missing, Text, Dword, Expandable, TooLong };
    struct Case {
        const char* name;
        Value program;
        std::string programText;
        std::optional<std::string> folder;
        std::optional<std::string> expected;
    };
    const std::string longText(1100, 'x');
    const std::vector<Case> cases = {
        {"both present: the first wins", Value::Text, "C:\\Tools\\msinfo32.exe", withProgram.path(),
         "C:\\Tools\\msinfo32.exe"},
        {"first missing, folder holds MSINFO32.EXE", Value::Missing, "", withProgram.path(),
         withProgram.file("MSINFO32.EXE")},
        {"first missing, folder without MSINFO32.EXE", Value::Missing, "", empty.path(),
         std::nullopt},
        {"both missing", Value::Missing, "", std::nullopt, std::nullopt},
        {"first a DWORD: its number", Value::Dword, "", std::nullopt, "42"},
        {"first of another type: read, text left empty", Value::Expandable, "%WINDIR%\\x.exe",
         withProgram.path(), ""},
        {"first longer than the buffer: unread, the folder is used", Value::TooLong, longText,
         withProgram.path(), withProgram.file("MSINFO32.EXE")},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so that a value written for one case does not decide the next.
        const ScratchKey scratch("SysInfo");
        const auto keys = scratchKeys(scratch);
        switch (c.program) {
        case Value::Missing:
            break;
        case Value::Text:
        case Value::TooLong:
            writeString(RootCurrentUser, keys.programKey, "PATH", c.programText);
            break;
        case Value::Dword:
            writeDword(RootCurrentUser, keys.programKey, "PATH", 42);
            break;
        // An expandable string counts as read but leaves the text untouched, so the look-up ends
        // with an empty program and does not turn to the folder, although the folder here holds
        // MSINFO32.EXE.
        case Value::Expandable:
            writeString(RootCurrentUser, keys.programKey, "PATH", c.programText, REG_EXPAND_SZ);
            break;
        }
        if (c.folder)
            writeString(RootCurrentUser, keys.folderKey, "MSINFO", *c.folder);
        checkEqual(shown(winplatform::findSysInfoProgram(keys)), shown(c.expected), c.name);
    }
}

// GetKeyValue itself: a missing value empties the text handed in, another type
// leaves it as it was.
void getKeyValueResults() {
    const ScratchKey scratch("GetKeyValue");
    writeString(RootCurrentUser, scratch.path(), "Text", "abc");
    writeString(RootCurrentUser, scratch.path(), "Expand", "%TEMP%", REG_EXPAND_SZ);

    // Starting from a text that is neither empty nor stored makes emptied, replaced and untouched
    // distinguishable.
    std::string value = "before";
    check(winplatform::GetKeyValue(RootCurrentUser, scratch.path(), "Text", value), "text read");
    checkEqual(value, std::string("abc"), "text value");

    value = "before";
    check(!winplatform::GetKeyValue(RootCurrentUser, scratch.path(), "Missing", value),
          "missing value is false");
    checkEqual(value, std::string(), "missing value empties the text");

    value = "before";
    check(!winplatform::GetKeyValue(RootCurrentUser, scratch.sub("NoKey"), "Text", value),
          "missing key is false");
    checkEqual(value, std::string(), "missing key empties the text");

    const std::string locked = scratch.sub("Locked");
    writeString(RootCurrentUser, locked, "Text", "abc");
    check(denyAllButRead(locked), "locked key's security set");
    check(!winplatform::GetKeyValue(RootCurrentUser, locked, "Text", value),
          "a key refusing write rights reads as missing");

    value = "before";
    check(winplatform::GetKeyValue(RootCurrentUser, scratch.path(), "Expand", value),
          "another type counts as read");
    checkEqual(value, std::string("before"), "another type leaves the text");
}

// The real keys under HKEY_LOCAL_MACHINE, which the test's fresh prefix lets it write.
void machineKeys() {
    const std::string programKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
    const std::string folderKey = "SOFTWARE\\Microsoft\\Shared Tools Location";
    const ScratchFolder folder("zav-msinfo-machine");
    touchFile(folder.file("MSINFO32.EXE"));
    const auto root = winplatform::RootLocalMachine;

    // Both keys go with everything below them, because a value left from before would spoil the
    // check that nothing is found. The test therefore belongs in a prefix whose keys do not
    // matter.
    deleteTree(root, programKey);
    deleteTree(root, folderKey);
    checkEqual(shown(winplatform::findSysInfoProgram()), shown(std::nullopt), "neither value");

    check(writeString(root, folderKey, "MSINFO", folder.path()), "folder value written");
    checkEqual(shown(winplatform::findSysInfoProgram()), shown(folder.file("MSINFO32.EXE")),
               "the folder's MSINFO32.EXE");

    // The folder value is still in place, so this shows precedence and not merely that the path
    // value is read.
    check(writeString(root, programKey, "PATH", "C:\\Tools\\msinfo32.exe"), "path value written");
    checkEqual(shown(winplatform::findSysInfoProgram()), shown("C:\\Tools\\msinfo32.exe"),
               "the path value first");
    deleteTree(root, programKey);
    deleteTree(root, folderKey);
}

// The program found is started; one that cannot be started is a failure to report.
void starting() {
    const ScratchKey scratch("SysInfoStart");
    const ScratchFolder folder("zav-msinfo-start");
    const auto keys = scratchKeys(scratch);
    const std::string mark = folder.file("started");

    writeString(RootCurrentUser, keys.programKey, "PATH", selfPath());
    // Set before the start because a child process receives its environment at creation; it is
    // cleared afterwards so that later children do not inherit it.
    SetEnvironmentVariableA("ZAV_WIN_TEST_MARK", mark.c_str());
    check(winplatform::StartSysInfo(keys), "this test program started as the system profiler");
    SetEnvironmentVariableA("ZAV_WIN_TEST_MARK", nullptr);
    bool marked = false;
    // The child runs on its own, so its mark file is polled for: at most 200 waits of 50 ms, about
    // ten seconds.
    for (int i = 0; i < 200 && !marked; ++i) {
        marked = fileExists(mark);
        if (!marked)
            Sleep(50);
    }
    check(marked, "the started program ran");

    // The folder value is made valid here, so a look-up falling back to it would find a file, and
    // the expected failure shows that the path value alone decides.
    writeString(RootCurrentUser, keys.programKey, "PATH", folder.file("missing.exe"));
    writeString(RootCurrentUser, keys.folderKey, "MSINFO", folder.path());
    touchFile(folder.file("MSINFO32.EXE"));
    check(!winplatform::StartSysInfo(keys), "a path value naming no program fails, no fallback");

    check(!winplatform::StartSysInfo(
              {RootCurrentUser, scratch.sub("None"), "PATH", scratch.sub("None"), "MSINFO"}),
          "nothing found fails");
}
} // namespace

std::vector<Test> sysInfoTests() {
    return {
        {"SysInfo: the two values and their fallbacks", lookups},
        {"SysInfo: GetKeyValue results", getKeyValueResults},
        {"SysInfo: the real keys under HKEY_LOCAL_MACHINE", machineKeys},
        {"SysInfo: starting the program found", starting},
    };
}
