#include "Scratch.h"
#include "TableRunner.h"
#include "WinTests.h"
#include "platform/win/RegistryValue.h"

#include <string>
#include <vector>

using namespace wintest;

namespace {
// Where the program's settings store (organization and application "ZAV") keeps a
// section on Windows; every value is a string.
const std::string SettingsKey = "Software\\ZAV\\ZAV";

void roundTrip() {
    deleteTree(winplatform::RootCurrentUser, SettingsKey);
    struct Case {
        const char* section;
        const char* key;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"Settings", "Einheit", "1"},
        {"Settings", "Mehide", "abc"}, // no number: stays the text it is
        {"ZAV1", "IP", "127.0.0.17"},
        {"ZAV1", "Alias", "Transformator 1"},
        {"ZAV2", "Alias", "K\xfchlhaus"}, // an ANSI byte above 127 comes back as it went
        {"ZAV2", "IP", ""},
    };
    for (const Case& c : cases) {
        const std::string path = SettingsKey + "\\" + c.section;
        check(writeString(winplatform::RootCurrentUser, path, c.key, c.text),
              std::string("written: ") + c.section + "/" + c.key);
    }
    for (const Case& c : cases) {
        const std::string label = std::string(c.section) + "/" + c.key;
        const auto value = winplatform::readValue(winplatform::RootCurrentUser,
                                                  SettingsKey + "\\" + c.section, c.key);
        check(value.has_value(), "read back: " + label);
        if (!value)
            continue;
        checkEqual(value->type, std::uint32_t{REG_SZ}, "type of " + label);
        checkEqual(value->data, c.text, "text of " + label);
    }
    check(!winplatform::readValue(winplatform::RootCurrentUser, SettingsKey + "\\Settings", "New"),
          "a key never written is missing");
    deleteTree(winplatform::RootCurrentUser, SettingsKey);
}
} // namespace

std::vector<Test> settingsStoreTests() {
    return {{"Settings: values under the store's key, read back as strings", roundTrip}};
}
