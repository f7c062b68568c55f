/*
 * Appends timestamped entries to one file and flushes after each: append() compares the size with
 * the bound before writing, calls rotate() when the entry would not fit, and does nothing until
 * open() has succeeded.
 */
#include "service/LogFile.h"

#include <QDateTime>

LogFile::LogFile(const QString& path, qint64 maxBytes) : file_(path), maxBytes_(maxBytes) {}

bool LogFile::open() {
    return file_.open(QIODevice::WriteOnly | QIODevice::Append);
}

void LogFile::rotate() {
    const QString path = file_.fileName();
    const QString previous = path + QStringLiteral(".1");
    file_.close();
    // QFile::rename() does not replace an existing file, so the previous one has to go first.
    QFile::remove(previous);
    QFile::rename(path, previous);
    // Where the old file could not be moved it starts empty instead.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    if (file_.size() > 0)
        file_.resize(0);
}

void LogFile::append(const QByteArray& level, const QByteArray& text) {
    if (!file_.isOpen())
        return;
    const QByteArray stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toLatin1();
    const QByteArray line = stamp + ' ' + level + ' ' + text + '\n';
    // An empty file is never rotated: an entry larger than the bound is written whole.
    if (file_.size() > 0 && file_.size() + line.size() > maxBytes_)
        rotate();
    file_.write(line);
    file_.flush();
}
