#pragma once

#include <QByteArray>
#include <QString>

namespace publish {

struct SecretFileRead {
    QByteArray content; // at most the first line's worth asked for
    QString problem;    // empty when the file passed; names no content
};

enum class SecretKind {
    Password, // its own file: no link, read by its owner alone
    Key,      // may be a link (certificate tools keep keys behind them), group may read
};

// Opens a file holding a secret without waiting on a FIFO, then checks what was opened:
// a regular file, owned by this user or root, writable by its owner alone, and not
// readable by others. Reads up to maxBytes when it passes.
SecretFileRead readSecretFile(const QString& path, SecretKind kind, qsizetype maxBytes);

} // namespace publish
