#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The service's log where no console or journal takes it: one line per entry, stamped
// with the time in UTC. Bounded: an entry that would take the file past maxBytes first
// turns it into "<name>.1", the previous ".1" going, so both together stay near twice
// the bound.
class LogFile {
public:
    LogFile(const QString& path, qint64 maxBytes);

    // False, with error(), when the file cannot be opened for appending.
    bool open();
    QString error() const { return file_.errorString(); }

    void append(const QByteArray& level, const QByteArray& text);

private:
    void rotate();

    QFile file_;
    const qint64 maxBytes_;
};
