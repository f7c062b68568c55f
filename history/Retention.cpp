#include "history/Retention.h"

#include "history/DayFileOpen.h"
#include "history/HistoryFiles.h"
#include "history/HistoryWarn.h"

#include <QDir>
#include <QFile>

namespace history {

int pruneDayFiles(const QString& folder, quint8 moduleIndex, QDate today, int keepDays,
                  const QString& namePrefix) {
    if (keepDays <= 0 || !today.isValid())
        return 0;
    const QDate oldestKept = today.addDays(-keepDays);
    const QDir dir(folder);
    const QStringList names = dir.entryList(
        {namePrefix + QStringLiteral("ZAV*.csv"), namePrefix + QStringLiteral("ZAV*.csv.gz")},
        QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QString& name : names) {
        // With a prefix, the store's own names after it and nothing else.
        const auto file =
            parseDayFileName(QStringView(name).sliced(namePrefix.size()), moduleIndex);
        if (!file || file->day >= oldestKept)
            continue;
        // Only what the store may have written: an entry of another kind is not ours.
        const QString path = dir.filePath(name);
        if (!isPlainFile(path))
            warnOnce(path, QStringLiteral("not a regular file, not deleted"));
        else if (QFile::remove(path))
            ++removed;
    }
    return removed;
}

} // namespace history
