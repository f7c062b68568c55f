#pragma once

#include <QString>

// The per-user autostart entry. On Linux the value becomes the XDG autostart file
// <config>/autostart/<valueName>.desktop whose Exec line is the quoted data.
bool SetRunValue(const QString& valueName, const QString& valueData);
bool DeleteRunValue(const QString& valueName);

// Where SetRunValue writes the entry for a value name.
QString autostartEntryPath(const QString& valueName);
