/*
 * Words the counts of days and day files in one place, so the question before a deletion and the
 * log line after it read alike.
 */
#include "core/DayCount.h"

namespace daycount {
namespace {
QString counted(int count, QLatin1String one, QLatin1String many) {
    // Only 1 takes the singular; 0 reads "0 days".
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}
} // namespace

QString days(int count) {
    return counted(count, QLatin1String("day"), QLatin1String("days"));
}

QString dayFiles(int count) {
    return counted(count, QLatin1String("day file"), QLatin1String("day files"));
}

QString expiryQuestion(int files, int keepDays) {
    return QStringLiteral("This deletes %1 older than %2.").arg(dayFiles(files), days(keepDays));
}

QString expiredLine(int files, int keepDays) {
    return QStringLiteral("History: %1 older than %2 deleted").arg(dayFiles(files), days(keepDays));
}

} // namespace daycount
