#pragma once

// What the running window leaves behind while it watches the module: today's history
// file under the test's XDG_DATA_HOME and the moment an event-log line first shows,
// counted in completed cycles.

#include "integration/WindowRig.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

namespace watching {

inline QString historyFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ZAV/history");
}

inline QString todaysFile() {
    return QDir(historyFolder())
        .filePath(QStringLiteral("ZAV1_%1.csv").arg(QDate::currentDate().toString(Qt::ISODate)));
}

// Each test starts without the files of the one before.
inline void removeHistory() {
    QDir(historyFolder()).removeRecursively();
}

// Today's lines, header included; none without a file.
inline QStringList historyLines() {
    QFile file(todaysFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

inline qsizetype rowsEndingIn(const QStringList& lines, const QString& link) {
    return std::count_if(lines.cbegin(), lines.cend(),
                         [&](const QString& line) { return line.endsWith(u',' + link); });
}

inline qsizetype okRows() {
    return rowsEndingIn(historyLines(), QStringLiteral("ok"));
}

// The number of completed cycles in the history when the event log first holds a line
// starting with `text`; -1 when none comes in time. The history takes each snapshot
// before the alarms do, so the count is the cycle that raised it.
inline qsizetype okRowsWhenLogged(const WindowRig& rig, const QString& text, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const QStringList log = rig.eventLog();
        if (std::any_of(log.cbegin(), log.cend(),
                        [&](const QString& line) { return line.startsWith(text); }))
            return okRows();
        QTest::qWait(20);
    }
    return -1;
}

inline bool logged(const WindowRig& rig, const QString& text) {
    const QStringList log = rig.eventLog();
    return std::any_of(log.cbegin(), log.cend(),
                       [&](const QString& line) { return line.startsWith(text); });
}

} // namespace watching
