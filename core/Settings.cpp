/*
 * Maps each configuration key to a section, a stored name and a default text, and moves the
 * configuration between the store and the module state through that table. Values travel as text
 * in both directions; byte fields are range-checked on reading. Per-module keys need the module
 * number, so it has to be known before they are read.
 */
#include "core/Settings.h"

#include "core/ModuleState.h"
#include "core/Numbers.h"

#include <array>

namespace settings {
namespace {

enum class Section { General, Module };

struct KeyEntry {
    Section section;
    const char* name;
    const char* byDefault;
};

// In the order of Key.
constexpr std::array<KeyEntry, 7> Keys{{
    {Section::General, "New", "0"},
    {Section::General, "ZAV", "1"},
    {Section::General, "Mehide", "0"},
    {Section::General, "Autostart", "0"},
    {Section::General, "Einheit", "0"},
    {Section::Module, "IP", DefaultModuleIP},
    {Section::Module, "Alias", DefaultModuleAlias},
}};

// The enumerator's value is the table index: a key added or moved in Key needs the same change in
// Keys, or settings are read under another key's name.
const KeyEntry& entry(Key key) {
    return Keys.at(std::size_t(key));
}

QString sectionOf(const KeyEntry& e, quint8 moduleIndex) {
    return e.section == Section::General ? QStringLiteral("Settings") : moduleSection(moduleIndex);
}

} // namespace

QString read(Key key, quint8 moduleIndex) {
    const KeyEntry& e = entry(key);
    return GetSetting(sectionOf(e, moduleIndex), QLatin1String(e.name), QLatin1String(e.byDefault));
}

quint8 readByte(Key key) {
    return num::textToByte(read(key));
}

void write(Key key, const QString& value, quint8 moduleIndex) {
    const KeyEntry& e = entry(key);
    SaveSetting(sectionOf(e, moduleIndex), QLatin1String(e.name), value);
}

void readConfiguration(ModuleState& state) {
    // Comes first because the address and alias below are looked up under it: a stored 2 makes
    // them come from section "ZAV2". If a later byte raises an error, both keep their previous
    // values.
    state.ModuleIndex = readByte(Key::ModuleIndex);
    state.StartHidden = readByte(Key::StartHidden);
    state.AutostartFlag = readByte(Key::AutostartFlag);
    state.UnitCode = readByte(Key::UnitCode);
    state.ModuleIP = read(Key::ModuleIP, state.ModuleIndex);
    state.ModuleAlias = read(Key::ModuleAlias, state.ModuleIndex);
}

void writeConfiguration(const ModuleState& state) {
    write(Key::ModuleIP, state.ModuleIP, state.ModuleIndex);
    write(Key::ModuleAlias, state.ModuleAlias, state.ModuleIndex);
    write(Key::UnitCode, QString::number(state.UnitCode));
    write(Key::AutostartFlag, QString::number(state.AutostartFlag));
    write(Key::StartHidden, QString::number(state.StartHidden));
    write(Key::ModuleIndex, QString::number(state.ModuleIndex));
    write(Key::SetupFlag, QString::number(state.SetupFlag));
}

QString moduleSection(quint8 moduleIndex) {
    return QStringLiteral("ZAV") + QString::number(moduleIndex);
}

} // namespace settings
