#pragma once

#include <QString>
#include <functional>

// Where the program keeps its event log (Log.txt) and its export (Value.ini): beside
// the program, as ever, where its folder can be written; in the user's data folder
// ($XDG_DATA_HOME/ZAV, %LOCALAPPDATA%\ZAV on Windows) where it cannot, as with a
// system-wide install. A group-writable program folder would let any member replace
// the program for everyone.
struct FilesFolder {
    QString path;
    // Empty beside the program; otherwise the line that begins the event log in the
    // data folder, saying why the files are there.
    QString why;

    bool operator==(const FilesFolder&) const = default;
};

namespace filesfolder {

using Writable = std::function<bool(const QString& folder)>;

// Whether a file can be made in the folder: tried, as permission bits tell nothing of
// a read-only mount or of root, who may write in a folder of mode 0555.
bool canWriteIn(const QString& folder);

// $XDG_DATA_HOME/ZAV, %LOCALAPPDATA%\ZAV on Windows.
QString userDataFolder();

// The folder for the program in `programFolder`; the data folder is made when it is
// the one.
FilesFolder choose(const QString& programFolder, const Writable& writable = canWriteIn);

} // namespace filesfolder
