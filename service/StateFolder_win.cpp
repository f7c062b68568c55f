#include "service/StateFolder.h"

// Windows: a folder takes its access from its parent's inheritable entries, not from a
// mode; the history makes it as it is.
namespace statefolder {

void makeHistoryFolder(const QString& /*path*/) {}

} // namespace statefolder
