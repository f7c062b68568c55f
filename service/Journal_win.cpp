#include "service/Journal.h"

// No journald reads the lines on Windows: a console or a service wrapper's log file
// takes them as they are, so they go out without the "<6>" priority prefix.
QByteArray Journal::format(Priority /*priority*/, const QString& text) {
    QString flat = text;
    flat.replace(u'\r', u' ').replace(u'\n', u' ');
    return flat.toUtf8();
}

void Journal::write(Priority priority, const QString& text) const {
    if (priority == Priority::Debug && !debug_)
        return;
    const QByteArray line = format(priority, text) + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), out_);
    std::fflush(out_);
}
