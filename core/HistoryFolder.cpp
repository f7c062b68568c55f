#include "core/HistoryFolder.h"

#include <QStandardPaths>

namespace settings {
QString defaultHistoryFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ZAV/history");
}
} // namespace settings
