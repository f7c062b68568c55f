#include "service/KnownFolder.h"

// Linux has no shell folders: the path rules see an empty name and use their own.
namespace knownfolder {

QString programData() {
    return {};
}

} // namespace knownfolder
