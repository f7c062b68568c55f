#pragma once

#include <QString>

namespace history {

// A warning about a path in the folder, once per path and text for the process: a
// hostile entry met at every read or snapshot would otherwise flood the log. Control
// characters in it are escaped as in every log, so that a name cannot forge a line.
void warnOnce(const QString& path, const QString& text);

} // namespace history
