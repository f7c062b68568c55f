#pragma once

#include "Version.h"

#include <QString>

// "Version 1.0.42": the version label of the splash and of the About dialog.
inline QString versionText() {
    return QStringLiteral("Version %1.%2.%3")
        .arg(zav::version::Major)
        .arg(zav::version::Minor)
        .arg(zav::version::Revision);
}
