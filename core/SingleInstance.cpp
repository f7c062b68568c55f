#include "core/SingleInstance.h"

#include <QDir>
#include <QStandardPaths>

SingleInstance::SingleInstance(const QString& lockFilePath) : lock_(lockFilePath) {
    // Only a dead holder makes a lock stale: the running instance may hold it for weeks.
    lock_.setStaleLockTime(0);
}

bool SingleInstance::anotherInstanceRunning() {
    if (lock_.tryLock(0))
        return false;
    return lock_.error() == QLockFile::LockFailedError;
}

QString SingleInstance::defaultLockFilePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QStringLiteral("ZAV.lock"));
}
