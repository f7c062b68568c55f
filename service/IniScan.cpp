/*
 * Sorts each line of the text into section, key, unreadable or ignored, and keeps its 1-based
 * number. A key belongs to the section opened last, or to keysOutside before the first. Repeated
 * names are not merged, so the caller sees each occurrence.
 */
#include "service/IniScan.h"

#include <QList>

namespace {
// As QSettings reads it: a ';' outside double quotes starts a comment.
QString withoutComment(const QString& line) {
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'"')
            quoted = !quoted;
        else if (line[i] == u';' && !quoted)
            return line.left(i);
    }
    return line;
}
} // namespace

IniScan IniScan::scan(const QByteArray& text) {
    IniScan result;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = int(i) + 1;
        const QString line = withoutComment(QString::fromUtf8(lines.at(i))).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        result.empty = false;
        if (line.startsWith(u'[')) {
            // The shortest header accepted has three characters, such as "[a]"; "[]" is
            // unreadable.
            if (!line.endsWith(u']') || line.size() < 3) {
                result.unreadableLines << number;
                continue;
            }
            result.sections << Section{line.mid(1, line.size() - 2).trimmed(), number, {}};
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Position 0 means an empty name: "=5" is unreadable, while "dir=" is a key without a
        // value.
        if (equals <= 0) {
            result.unreadableLines << number;
            continue;
        }
        const Key key{line.left(equals).trimmed(), number};
        if (result.sections.isEmpty())
            result.keysOutside << key;
        else
            result.sections.last().keys << key;
    }
    return result;
}
