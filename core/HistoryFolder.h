#pragma once

#include <QString>

namespace settings {
// Where the desktop keeps its day files, per user: $XDG_DATA_HOME/ZAV/history. Apart
// from the trend window's sources: the recorder needs the folder from the start, the
// trend window only once it is opened.
QString defaultHistoryFolder();

// Makes $XDG_DATA_HOME/ZAV and the history folder in it the user's alone (0700),
// made so when missing and narrowed when there: the day files show the plant's
// addresses and names. False when either could not be made or narrowed.
bool makeHistoryFolderPrivate();
} // namespace settings
