#include "publish/mqtt/SecretFile.h"

#include <QFile>
#include <QFileInfo>

namespace publish {

// Windows has no FIFO to wait on and keeps access in ACLs, not mode bits: the file
// only has to be a readable regular one.
SecretFileRead readSecretFile(const QString& path, SecretKind kind, qsizetype maxBytes) {
    const QFileInfo info(path);
    if (!info.exists())
        return {{}, QStringLiteral("does not exist")};
    if (!info.isFile() || (kind == SecretKind::Password && info.isSymLink()))
        return {{}, QStringLiteral("is not a regular file")};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("cannot be read: ") + file.errorString()};
    return {file.read(maxBytes), {}};
}

} // namespace publish
