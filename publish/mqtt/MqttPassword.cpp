/*
 * Picks the broker password, from the caller or from a file, and returns either the password or an
 * error text, so a caller tests the error first.
 */
#include "publish/mqtt/MqttPassword.h"

#include <QFile>
#include <QFileInfo>

namespace publish {

PasswordRead readPasswordFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile())
        return {{}, QStringLiteral("Password file \"%1\" does not exist").arg(path)};
    if (info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther))
        return {{},
                QStringLiteral("Password file \"%1\" can be read by others; refused "
                               "(chmod 600 \"%1\")")
                    .arg(path)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("Password file \"%1\": %2").arg(path, file.errorString())};
    // At most 4096 bytes count. The loop takes off every trailing CR and LF, so "abc\r\n" gives
    // "abc" and a bare line end counts as empty.
    QByteArray line = file.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return {{}, QStringLiteral("Password file \"%1\" is empty").arg(path)};
    return {QString::fromUtf8(line), {}};
}

PasswordRead resolvePassword(const std::optional<QString>& given, const QString& passwordFile) {
    // A given password wins even when it is empty; the file is then not looked at.
    if (given)
        return {*given, {}};
    if (passwordFile.isEmpty())
        return {};
    return readPasswordFile(passwordFile);
}

} // namespace publish
