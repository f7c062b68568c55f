#pragma once

#include <QString>

// The history folder where the service makes it itself (a [history] dir that is not the
// unit's StateDirectory=).
namespace statefolder {

// Makes a missing folder 0750 whatever the umask it was started with: the service's
// group reads the history, others do not. A folder already there keeps its mode (the
// administrator's), and a failure is left to the history, which says why per module.
void makeHistoryFolder(const QString& path);

} // namespace statefolder
