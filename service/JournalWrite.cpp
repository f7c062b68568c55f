#include "core/LogText.h"
#include "service/Journal.h"

// The same on both systems; only format() has a Windows twin.
QByteArray Journal::flat(const QString& text) {
    // One entry is one line: a line break inside would start an entry without a prefix,
    // a NUL ends the entry and journald reads what follows as a new one, "<0>" included.
    QString line = text;
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    return logtext::escaped(line).toUtf8();
}

void Journal::write(Priority priority, const QString& text) const {
    if (priority == Priority::Debug && !debug_)
        return;
    const QByteArray line = format(priority, text) + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), out_);
    std::fflush(out_);
}
