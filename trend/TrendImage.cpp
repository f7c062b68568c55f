/*
 * Builds the title, file name and default folder for a saved trend picture. Title and file name
 * carry the same module, alias and time range, with times in the subject's zone, but the file
 * name's date format has no colons and sorts by time.
 */
#include "trend/TrendImage.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace trendimage {
namespace {
QString moment(qint64 ms, const QTimeZone& zone, const QString& format) {
    return QDateTime::fromMSecsSinceEpoch(ms, zone).toString(format);
}

QString fileSafe(const QString& text) {
    QString safe;
    // Each refused character becomes its own '_', so "Halle 3/B" gives "Halle_3_B".
    for (const QChar c : text)
        safe += c.isLetterOrNumber() || c == u'-' || c == u'.' ? c : QChar(u'_');
    return safe;
}
} // namespace

QString title(const Subject& subject) {
    const QString format = QStringLiteral("ddd dd.MM.yyyy HH:mm");
    QString module = QStringLiteral("ZAV%1").arg(subject.moduleIndex);
    if (!subject.address.isEmpty())
        module += u' ' + subject.address;
    const QString range = QStringLiteral("%1 to %2")
                              .arg(moment(subject.fromMs, subject.zone, format),
                                   moment(subject.toMs, subject.zone, format));
    // One arg call fills all places in a single pass, so an alias that contains "%2" stays as
    // typed.
    return subject.alias.isEmpty()
               ? module + QStringLiteral(" - ") + range
               : QStringLiteral("%1 - %2 - %3").arg(subject.alias, module, range);
}

QString fileName(const Subject& subject) {
    const QString format = QStringLiteral("yyyy-MM-dd_HHmm");
    QString name = QStringLiteral("ZAV%1").arg(subject.moduleIndex);
    if (!subject.alias.isEmpty())
        name += u'_' + fileSafe(subject.alias);
    return name + QStringLiteral("_%1_%2.png")
                      .arg(moment(subject.fromMs, subject.zone, format),
                           moment(subject.toMs, subject.zone, format));
}

QString defaultFolder(const QString& historyFolder) {
    // Made absolute and clean first, so that a trailing slash does not change the parent:
    // /data/history/ gives /data.
    return QFileInfo(QDir::cleanPath(QDir(historyFolder).absolutePath())).absolutePath();
}

} // namespace trendimage
