/*
 * Picks the folder for the program's files by a trial write, with the user's data folder as the
 * fallback.
 */
#include "core/FilesFolder.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace filesfolder {

bool canWriteIn(const QString& folder) {
    // The X's become a random part, so the probe does not touch a file already there.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".zav-write-XXXXXX")));
    return probe.open(); // removed again when it goes
}

QString userDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ZAV");
}

FilesFolder choose(const QString& programFolder, const Writable& writable) {
    if (writable(programFolder))
        return {programFolder, {}};
    const QString data = userDataFolder();
    // Succeeds as well when the folder exists already.
    QDir().mkpath(data);
    // One arg() call fills both places at once, so a "%2" inside the first path stays as it is.
    return {data,
            QStringLiteral("Program folder %1 not writable: Log.txt and Value.ini are "
                           "kept in %2")
                .arg(QDir::toNativeSeparators(programFolder), QDir::toNativeSeparators(data))};
}

} // namespace filesfolder
