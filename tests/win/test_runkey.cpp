/*
 * Exercises writing and deleting values of the Windows Run key against the live registry. Writes
 * and deletes go through the functions under test, while results are read back with readValue, so
 * a mistake in the former cannot hide itself. The first two tests work in the current user's real
 * Run key and delete the values they made; the third passes other RunKey targets and expects
 * refusals. runKeyTests hands the tests to the runner as a table.
 */
#include "Scratch.h"
#include "TableRunner.h"
#include "WinTests.h"
#include "platform/win/RegistryValue.h"
#include "platform/win/RunKey.h"

#include <optional>
#include <string>
#include <vector>

using namespace wintest;
using winplatform::RunKey;

namespace {
// Written out here because the calls without a key rely on SetRunValue's own default; were that to
// point elsewhere, the read-back at this path would come up empty.
const std::string RunPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

std::optional<winplatform::StoredValue> runValue(const std::string& name) {
    return winplatform::readValue(winplatform::RootCurrentUser, RunPath, name);
}

// The real per-user Run key of the test's own prefix: written, replaced, read back
// through the registry and deleted.
void writeReplaceDelete() {
    const std::string name = "zav-test";
    const std::string first = winplatform::runCommand("C:\\Program Files\\ZAV Test\\zav.exe");
    checkEqual(first, std::string("\"C:\\Program Files\\ZAV Test\\zav.exe\""),
               "the path is quoted whole");

    check(winplatform::SetRunValue(name, first), "first write");
    auto stored = runValue(name);
    check(stored.has_value(), "value written under HKCU Run");
    if (stored) {
        checkEqual(stored->type, std::uint32_t{REG_SZ}, "value type");
        checkEqual(stored->data, first, "value data, blanks and quotes kept");
        // The quoted path has 35 characters, so a stored length of 36 is expected.
        checkEqual(storedSize(winplatform::RootCurrentUser, RunPath, name), first.size() + 1,
                   "stored length counts the terminating zero");
    }

    // Shorter than the first command, 16 characters against 35, so a leftover tail of the old text
    // would fail the comparison.
    const std::string second = winplatform::runCommand("D:\\ZAV\\zav.exe");
    check(winplatform::SetRunValue(name, second), "second write");
    stored = runValue(name);
    checkEqual(stored ? stored->data : std::string("(missing)"), second,
               "the second write replaces the first");

    check(winplatform::DeleteRunValue(name), "delete of the value");
    check(!runValue(name).has_value(), "value gone after the delete");
    check(!winplatform::DeleteRunValue(name), "deleting a missing value is false");
}

// Another value under the key is left alone by a delete.
void deleteTouchesOnlyItsValue() {
    check(winplatform::SetRunValue("zav-test-a", "\"C:\\a.exe\""), "write a");
    check(winplatform::SetRunValue("zav-test-b", "\"C:\\b.exe\""), "write b");
    check(winplatform::DeleteRunValue("zav-test-a"), "delete a");
    check(!runValue("zav-test-a").has_value(), "a gone");
    check(runValue("zav-test-b").has_value(), "b still there");
    winplatform::DeleteRunValue("zav-test-b");
}

void refusedKeys() {
    const ScratchKey scratch("RunKey");
    const std::string locked = scratch.sub("Locked");
    // The value has to go in before the key is locked, since afterwards writing is what the key
    // refuses.
    check(writeString(winplatform::RootCurrentUser, locked, "zav", "\"C:\\old.exe\""),
          "locked key made");
    check(denyAllButRead(locked), "locked key's security set");

    struct Case {
        const char* name;
        RunKey key;
    };
    const std::vector<Case> cases = {
        {"key that does not exist", {winplatform::RootCurrentUser, scratch.sub("Missing"), 63}},
        {"key opened for reading only", {winplatform::RootCurrentUser, RunPath, KEY_READ}},
        {"key whose security allows reading only", {winplatform::RootCurrentUser, locked, 63}},
    };
    for (const Case& c : cases) {
        check(!winplatform::SetRunValue("zav", "\"C:\\zav.exe\"", c.key),
              std::string("write refused: ") + c.name);
        check(!winplatform::DeleteRunValue("zav", c.key), std::string("delete refused: ") + c.name);
    }
    const auto old = winplatform::readValue(winplatform::RootCurrentUser, locked, "zav");
    checkEqual(old ? old->data : std::string("(missing)"), std::string("\"C:\\old.exe\""),
               "the locked key's value is unchanged");
    // The read-only case aimed at the real Run key, and this also catches a refused write diverted
    // there. It presumes that no value named zav existed beforehand.
    check(!runValue("zav").has_value(), "nothing landed in the real Run key");
}
} // namespace

std::vector<Test> runKeyTests() {
    return {
        {"RunKey: write, replace, read back and delete", writeReplaceDelete},
        {"RunKey: a delete touches only its own value", deleteTouchesOnlyItsValue},
        {"RunKey: keys that refuse the write", refusedKeys},
    };
}
