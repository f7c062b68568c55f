// zav-settings-check: the program's settings store on Windows, checked against the
// registry itself. Writes through the store and reads the registry: every value is a
// REG_SZ string under HKEY_CURRENT_USER\Software\ZAV\ZAV\<section>. Writes strings
// into the registry and reads them through the store: a stored value that is no
// number is a Type mismatch, as on Linux. Exit code 0 when every check holds.
#include "core/RuntimeError.h"
#include "core/Settings.h"
#include "platform/win/RegistryValue.h"

#include <QCoreApplication>
#include <QSettings>
#include <cstdio>
#include <string>

namespace {
int failures = 0;

void expect(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    failures += ok ? 0 : 1;
}

std::optional<winplatform::StoredValue> stored(const char* section, const char* key) {
    return winplatform::readValue(winplatform::RootCurrentUser,
                                  std::string("Software\\ZAV\\ZAV\\") + section, key);
}

bool isString(const std::optional<winplatform::StoredValue>& value, const std::string& text) {
    return value && value->type == 1 /* REG_SZ */ && value->data == text;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // It overwrites the user's settings: only in a throwaway wine prefix.
    if (qEnvironmentVariable("ZAV_SETTINGS_CHECK") != QStringLiteral("scratch")) {
        std::fputs("zav-settings-check: runs only with ZAV_SETTINGS_CHECK=scratch\n", stderr);
        return 2;
    }

    settings::SaveSetting(QStringLiteral("Settings"), QStringLiteral("Einheit"),
                          QStringLiteral("2"));
    settings::SaveSetting(QStringLiteral("ZAV3"), QStringLiteral("IP"),
                          QStringLiteral("127.0.0.62"));
    settings::SaveSetting(QStringLiteral("ZAV3"), QStringLiteral("Alias"), QString());
    expect(isString(stored("Settings", "Einheit"), "2"), "a number is written as a REG_SZ text");
    expect(isString(stored("ZAV3", "IP"), "127.0.0.62"), "an address is written as a REG_SZ text");
    expect(isString(stored("ZAV3", "Alias"), ""), "an empty alias is an empty REG_SZ text");

    QSettings native(QStringLiteral("HKEY_CURRENT_USER\\Software\\ZAV\\ZAV"),
                     QSettings::NativeFormat);
    native.remove(QStringLiteral("ZAV3"));
    native.sync();
    expect(settings::GetSetting(QStringLiteral("ZAV3"), QStringLiteral("IP"),
                                QStringLiteral("none")) == QStringLiteral("none"),
           "a missing value reads as the default");

    settings::SaveSetting(QStringLiteral("Settings"), QStringLiteral("Einheit"),
                          QStringLiteral("abc"));
    bool mismatch = false;
    try {
        settings::readByte(settings::Key::UnitCode);
    } catch (const RuntimeError& error) {
        mismatch = error.number == RuntimeError::TypeMismatch().number;
    }
    expect(mismatch, "a stored text that is no number is a Type mismatch");

    return failures == 0 ? 0 : 1;
}
