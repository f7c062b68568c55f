#pragma once

#include <QString>
#include <QtGlobal>

struct ModuleState;

// The per-user settings store of application "ZAV": sections and keys, text values.
namespace settings {

// Every key of the module's configuration, named after the variable it holds. Each
// has its section and its default in one table (Settings.cpp).
enum class Key {
    SetupFlag,     // "Settings" "New"
    ModuleIndex,   // "Settings" "ZAV"
    StartHidden,   // "Settings" "Mehide"
    AutostartFlag, // "Settings" "Autostart"
    UnitCode,      // "Settings" "Einheit"
    ModuleIP,      // per-module section "IP"
    ModuleAlias,   // per-module section "Alias"
};

// The stored text of a key, or its default when none is stored. The per-module keys
// are those of module `moduleIndex`; the keys of "Settings" ignore it.
QString read(Key key, quint8 moduleIndex = 0);
// A key of "Settings" through the byte conversion: a stored text that is no whole
// number from 0 to 255 raises Type mismatch or Overflow.
quint8 readByte(Key key);
void write(Key key, const QString& value, quint8 moduleIndex = 0);

// What both loads read, in their order: "ZAV", "Mehide", "Autostart", "Einheit", then
// "IP" and "Alias" of that module. Each value goes into the state as it is read, so
// a value that is no byte ends the reading with the ones before it loaded.
void readConfiguration(ModuleState& state);
// What the options dialog's OK stores, in its order: "IP", "Alias", "Einheit",
// "Autostart", "Mehide", "ZAV", "New".
void writeConfiguration(const ModuleState& state);

// "ZAV" followed by the module number: the per-module section.
QString moduleSection(quint8 moduleIndex);

inline constexpr auto DefaultModuleIP = "192.168.100.200";
inline constexpr auto DefaultModuleAlias = "ZAV 1";

// The store underneath (SettingsStore.cpp, which tests may replace with a store of
// their own): a text by section and key with a default, and a write.
QString GetSetting(const QString& section, const QString& key, const QString& defaultValue);
void SaveSetting(const QString& section, const QString& key, const QString& value);

} // namespace settings
