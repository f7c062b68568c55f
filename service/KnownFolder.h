#pragma once

#include <QString>

// The folders Windows itself names, asked of the shell rather than read from a variable
// that a service's or a user's environment may leave out or change.
namespace knownfolder {

// All users' program-data folder (FOLDERID_ProgramData); empty where the shell does not
// name it, and always on Linux.
QString programData();

} // namespace knownfolder
