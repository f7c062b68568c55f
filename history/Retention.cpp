#include "history/Retention.h"

#include "history/DayFileOpen.h"
#include "history/HistoryFiles.h"
#include "history/HistoryWarn.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace history {

namespace {
// The paths of the module's day files past the retention.
QStringList expiredPaths(const QString& folder, quint8 moduleIndex, QDate today, int keepDays,
                         const QString& namePrefix) {
    if (keepDays <= 0 || !today.isValid())
        return {};
    const QDate oldestKept = today.addDays(-keepDays);
    const QDir dir(folder);
    const QStringList names = dir.entryList(
        {namePrefix + QStringLiteral("ZAV*.csv"), namePrefix + QStringLiteral("ZAV*.csv.gz")},
        QDir::Files | QDir::Hidden | QDir::System);
    QStringList paths;
    for (const QString& name : names) {
        // With a prefix, the store's own names after it and nothing else.
        const auto file =
            parseDayFileName(QStringView(name).sliced(namePrefix.size()), moduleIndex);
        if (file && file->day < oldestKept)
            paths << dir.filePath(name);
    }
    return paths;
}
} // namespace

int pruneDayFiles(const QString& folder, quint8 moduleIndex, QDate today, int keepDays,
                  const QString& namePrefix) {
    int removed = 0;
    for (const QString& path : expiredPaths(folder, moduleIndex, today, keepDays, namePrefix)) {
        // Only what the store may have written: an entry of another kind is not ours.
        if (!isPlainFile(path))
            warnOnce(path, QStringLiteral("not a regular file, not deleted"));
        else if (QFile::remove(path))
            ++removed;
    }
    return removed;
}

int countExpiredDayFiles(const QString& folder, quint8 moduleIndex, QDate today, int keepDays,
                         const QString& namePrefix) {
    const QStringList paths = expiredPaths(folder, moduleIndex, today, keepDays, namePrefix);
    return int(std::ranges::count_if(paths, [](const QString& path) { return isPlainFile(path); }));
}

} // namespace history
