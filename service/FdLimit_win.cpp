#include "service/FdLimit.h"

// Windows counts sockets and files as handles, bounded by memory alone, not by a
// per-process limit the service could raise.
namespace fdlimit {

long raiseToHard() {
    return Unlimited;
}

long hardLimit() {
    return Unlimited;
}

} // namespace fdlimit
