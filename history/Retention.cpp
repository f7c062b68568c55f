/*
 * Removes one module's day files dated before a cutoff counted back from today; a file that cannot
 * be deleted is left uncounted and the loop goes on.
 */
#include "history/Retention.h"

#include "history/HistoryFiles.h"

#include <QFile>

namespace history {

int pruneDayFiles(const QString& folder, quint8 moduleIndex, QDate today, int keepDays) {
    if (keepDays <= 0 || !today.isValid())
        return 0;
    const QDate oldestKept = today.addDays(-keepDays);
    int removed = 0;
    for (const DayFile& file : listDayFiles(folder, moduleIndex)) {
        if (file.day < oldestKept && QFile::remove(file.path))
            ++removed;
    }
    return removed;
}

} // namespace history
