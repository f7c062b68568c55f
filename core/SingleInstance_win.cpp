#include "core/SingleInstance.h"

// On Windows the guard is a named mutex in the user's session instead of a lock file;
// the constructor's text is the mutex name.
SingleInstance::SingleInstance(const QString& lockFilePath) : name_(lockFilePath.toStdString()) {}

bool SingleInstance::anotherInstanceRunning() {
    if (!mutex_)
        mutex_.emplace(name_);
    return mutex_->heldElsewhere();
}

QString SingleInstance::defaultLockFilePath() {
    return QString::fromLatin1(winplatform::InstanceMutexName);
}
