#include "core/LogText.h"
#include "service/Journal.h"
#include "service/LogFile.h"

namespace {
QByteArray levelName(Journal::Priority priority) {
    switch (priority) {
    case Journal::Priority::Error:
        return "error";
    case Journal::Priority::Warning:
        return "warning";
    case Journal::Priority::Info:
        return "info";
    case Journal::Priority::Debug:
        break;
    }
    return "debug";
}
} // namespace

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
    if (file_) {
        file_->append(levelName(priority), flat(text));
        return;
    }
    const QByteArray line = format(priority, text) + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), out_);
    std::fflush(out_);
}
