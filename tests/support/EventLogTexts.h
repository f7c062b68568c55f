#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The texts of the event log's lines without their date and time; a missing file has
// none. A line that is not "date   time   text" ended by CR LF comes back marked with
// "?", so a comparison shows it.
inline QStringList eventLogTexts(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression layout(QStringLiteral("^(\\S.*?\\S)   (\\S+)   (.*)$"));
    QStringList texts;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const auto match = layout.match(lines[i]);
        texts << (match.hasMatch() && !lines[i].contains(u'\n') ? match.captured(3)
                                                                : QStringLiteral("?") + lines[i]);
    }
    if (!lines.last().isEmpty())
        texts << QStringLiteral("? no CR LF: ") + lines.last();
    return texts;
}
