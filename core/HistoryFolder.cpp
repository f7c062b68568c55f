// Apart from the trend window's sources: the recorder needs the folder from the start,
// the trend window only once it is opened.
#include "trend/TrendSource.h"

#include <QStandardPaths>

namespace trend {
QString defaultHistoryFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ZAV/history");
}
} // namespace trend
