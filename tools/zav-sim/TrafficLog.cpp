/*
 * Writes each event to standard output as one line. The free functions and those of Source escape
 * their text, then meet in writeLine; only Source passes a tag. Event texts are cut at 1024 bytes,
 * wire data at the default of escapeForLog.
 */
#include "TrafficLog.h"

#include "Wire.h"

#include <QDateTime>
#include <cstdio>

namespace traffic {

namespace {

// The text must arrive escaped: a raw newline in it would break the line in two.
void writeLine(const QByteArray& word, const QByteArray& text, const QString& tag = {}) {
    QByteArray line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1();
    if (!tag.isEmpty()) {
        line += ' ' + tag.toLatin1();
    }
    line += ' ' + word;
    if (!text.isEmpty()) {
        line += ' ' + text;
    }
    line += '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    // Into a pipe stdout is block-buffered, so without this lines would arrive late.
    std::fflush(stdout);
}

} // namespace

void event(const QString& word, const QString& text) {
    // Event texts come from the emulator itself, but a console line may carry anything.
    writeLine(word.toLatin1(), wire::escapeForLog(text.toUtf8(), 1024));
}

void bytes(const QString& word, const QByteArray& data) {
    writeLine(word.toLatin1(), wire::escapeForLog(data));
}

void Source::event(const QString& word, const QString& text) const {
    writeLine(word.toLatin1(), wire::escapeForLog(text.toUtf8(), 1024), tag);
}

void Source::bytes(const QString& word, const QByteArray& data) const {
    writeLine(word.toLatin1(), wire::escapeForLog(data), tag);
}

} // namespace traffic
