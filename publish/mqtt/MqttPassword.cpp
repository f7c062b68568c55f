/*
 * Picks the broker password and reads it from its file, turning each problem into one message that
 * names the path.
 */
#include "publish/mqtt/MqttPassword.h"

#include "publish/mqtt/SecretFile.h"

namespace publish {

PasswordRead readPasswordFile(const QString& path) {
    const SecretFileRead read = readSecretFile(path, SecretKind::Password, 4095);
    if (read.problem == u"can be read by others; refused")
        return {{},
                QStringLiteral("Password file \"%1\" can be read by others; refused "
                               "(chmod 600 \"%1\")")
                    .arg(path)};
    if (!read.problem.isEmpty())
        return {{}, QStringLiteral("Password file \"%1\" %2").arg(path, read.problem)};
    // Without a line feed indexOf gives -1, so left(0) is empty and the whole content is taken
    // instead.
    QByteArray line = read.content.left(read.content.indexOf('\n') + 1);
    if (line.isEmpty())
        line = read.content;
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return {{}, QStringLiteral("Password file \"%1\" is empty").arg(path)};
    return {QString::fromUtf8(line), {}};
}

PasswordRead resolvePassword(const std::optional<QString>& given, const QString& passwordFile) {
    // A given password wins even when it is empty; the file is then not read at all.
    if (given)
        return {*given, {}};
    if (passwordFile.isEmpty())
        return {};
    return readPasswordFile(passwordFile);
}

} // namespace publish
