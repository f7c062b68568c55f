#include "service/Journal.h"

QByteArray Journal::format(Priority priority, const QString& text) {
    QByteArray line = '<' + QByteArray::number(int(priority)) + '>';
    // One entry is one line: a line break inside would start an entry without a prefix.
    QString flat = text;
    flat.replace(u'\r', u' ').replace(u'\n', u' ');
    return line + flat.toUtf8();
}

void Journal::write(Priority priority, const QString& text) const {
    if (priority == Priority::Debug && !debug_)
        return;
    const QByteArray line = format(priority, text) + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), out_);
    std::fflush(out_);
}
