#include "core/Autostart.h"
#include "platform/win/RunKey.h"

#include <QDir>

// The per-user Run key itself on Windows; texts cross into it in the ANSI code page.

namespace {
std::string ansi(const QString& text) {
    return text.toLocal8Bit().toStdString();
}
} // namespace

QString autostartEntryPath(const QString& valueName) {
    return QStringLiteral("HKEY_CURRENT_USER\\") +
           QString::fromStdString(winplatform::RunKey{}.path) + u'\\' + valueName;
}

bool SetRunValue(const QString& valueName, const QString& valueData) {
    return winplatform::SetRunValue(
        ansi(valueName), winplatform::runCommand(ansi(QDir::toNativeSeparators(valueData))));
}

bool DeleteRunValue(const QString& valueName) {
    return winplatform::DeleteRunValue(ansi(valueName));
}
