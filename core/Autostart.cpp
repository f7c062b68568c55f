#include "core/Autostart.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

// The per-user Run key of the module's home platform becomes an XDG autostart entry
// here; this file is the only place that knows which one is in use.

namespace {
QString autostartFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

// One argument of an Exec line. It is always quoted, so blanks and other reserved
// characters in the path cannot split it or run anything else; inside the quotes
// '"', '`', '$' and '\' take a backslash, and a '%' is doubled so it is never read
// as a field code.
QString quoteExecArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        else if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    return quoted + u'"';
}

// A desktop file's string values are unescaped before the Exec quoting is undone,
// so every backslash is doubled once more and line breaks and tabs are written as
// escapes (a value cannot span lines).
QString escapeStringValue(const QString& value) {
    QString escaped;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            escaped += QStringLiteral("\\\\");
            break;
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        case u'\t':
            escaped += QStringLiteral("\\t");
            break;
        case u'\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QByteArray desktopEntry(const QString& command) {
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=ZAV\n"
                                        "Exec=") +
                         escapeStringValue(quoteExecArgument(command)) + u'\n';
    return text.toUtf8();
}
} // namespace

QString autostartEntryPath(const QString& valueName) {
    return autostartFolder() + u'/' + valueName + QStringLiteral(".desktop");
}

bool SetRunValue(const QString& valueName, const QString& valueData) {
    if (!QDir().mkpath(autostartFolder()))
        return false;
    // A second write replaces the first as a whole.
    QSaveFile file(autostartEntryPath(valueName));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray entry = desktopEntry(valueData);
    if (file.write(entry) != entry.size())
        return false;
    return file.commit();
}

bool DeleteRunValue(const QString& valueName) {
    // False when there was no entry, as deleting a missing value fails.
    return QFile::remove(autostartEntryPath(valueName));
}
