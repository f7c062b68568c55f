#include "history/DayFileGzip.h"

// The Windows build has no zlib of its own: its history stays plain.
namespace history {

bool compressDayFile(const QString&, QString& error, const std::atomic_bool&) {
    error = QStringLiteral("this build does not compress");
    return false;
}

std::optional<QByteArray> readCompressedDayFile(const QString&, qint64, QString& error) {
    error = QStringLiteral("this build reads no compressed files");
    return std::nullopt;
}

} // namespace history
