#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

// The texts of the event log's lines without their date and time ("date   time   text"
// ended by CR LF); a missing file has none.
inline QStringList eventLogTexts(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList texts;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            texts << QString::fromUtf8(line).section(QStringLiteral("   "), 2).chopped(1);
    return texts;
}
