#pragma once

#include <QString>

namespace settings {
// Where the desktop keeps its day files, per user: $XDG_DATA_HOME/ZAV/history. Apart
// from the trend window's sources: the recorder needs the folder from the start, the
// trend window only once it is opened.
QString defaultHistoryFolder();
} // namespace settings
