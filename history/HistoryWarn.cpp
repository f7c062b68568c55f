#include "history/HistoryWarn.h"

#include <QSet>
#include <QtGlobal>
#include <mutex>

namespace history {

QString escapedForLog(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            escaped += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
        else
            escaped += c;
    }
    return escaped;
}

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
    qWarning("%s", qUtf8Printable(escapedForLog(path + QStringLiteral(": ") + text)));
}

} // namespace history
