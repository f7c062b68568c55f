#include "core/EventLog.h"

#include "core/LogText.h"
#include "core/ModuleState.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QStringEncoder>

namespace {
// The user's time format with seconds, as the log has always shown it, without a zone.
QString timeText(const QTime& time) {
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(u't').replace(QStringLiteral("  "), QStringLiteral(" "));
    return QLocale::system().toString(time, format.trimmed());
}
} // namespace

QByteArray EventLog::formatLine(const QString& dateText, const QString& timeText,
                                const QString& text) {
    // The system's own encoding: the ANSI code page on Windows, UTF-8 on Linux.
    QStringEncoder encode(QStringEncoder::System);
    // Texts carry what a module or a peer sent: a control character in them would break
    // the line or speak to the terminal that shows the file.
    const QString line = dateText + QStringLiteral("   ") + timeText + QStringLiteral("   ") +
                         logtext::escaped(text) + QStringLiteral("\r\n");
    return encode(line);
}

void EventLog::WriteLog(const QString& text) const {
    if (sink_) {
        sink_(text);
        return;
    }
    if (state_.LogFilePath.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray line = formatLine(QLocale::system().toString(now.date(), QLocale::ShortFormat),
                                       timeText(now.time()), text);
    QFile file(state_.LogFilePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return; // lost silently, by design
    file.write(line);
}

void EventLog::writeTrap(const QString& trapName, const RuntimeError& error,
                         const QString& middleLine) const {
    WriteLog(trapName);
    if (!middleLine.isEmpty())
        WriteLog(middleLine);
    WriteLog(error.bracketLine());
}
