/*
 * Keeps the path and text pairs already told in a set shared by all threads, and releases its
 * mutex before the log is written.
 */
#include "history/HistoryWarn.h"

#include "core/LogText.h"

#include <QSet>
#include <QtGlobal>
#include <mutex>

namespace history {

void warnOnce(const QString& path, const QString& text) {
    static std::mutex mutex;
    static QSet<QString> told;
    {
        const std::lock_guard lock(mutex);
        const QString key = path + u'\n' + text;
        if (told.contains(key))
            return;
        told.insert(key);
    }
    qWarning("%s", qUtf8Printable(logtext::escaped(path + QStringLiteral(": ") + text)));
}

} // namespace history
