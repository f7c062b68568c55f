#pragma once

#include <QString>

// The per-user settings store of application "ZAV": sections and keys, text values.
namespace settings {

QString GetSetting(const QString& section, const QString& key, const QString& defaultValue);
void SaveSetting(const QString& section, const QString& key, const QString& value);

// "ZAV" followed by the module number: the per-module section.
QString moduleSection(quint8 moduleIndex);

inline constexpr auto DefaultModuleIP = "192.168.100.200";
inline constexpr auto DefaultModuleAlias = "ZAV 1";

} // namespace settings
