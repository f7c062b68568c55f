#pragma once

#include <QString>
#include <QtGlobal>
#ifdef Q_OS_WIN
#include "platform/win/InstanceMutex.h"

#include <optional>
#include <string>
#else
#include <QLockFile>
#endif

// One running instance per user: the lock file "ZAV.lock" in the user's runtime
// folder. A lock left by a process that has died does not block a start. On Windows
// a named mutex of the user's session ("Local\ZAV") takes the lock file's place.
class SingleInstance {
public:
    explicit SingleInstance(const QString& lockFilePath = defaultLockFilePath());

    // Takes the lock when it is free. True only when another living instance holds
    // it; a lock that cannot be created for any other reason (a folder that is not
    // writable) does not stop the program, it runs without the guard.
    bool anotherInstanceRunning();

    static QString defaultLockFilePath();

private:
#ifdef Q_OS_WIN
    std::string name_;
    std::optional<winplatform::InstanceMutex> mutex_;
#else
    QLockFile lock_;
#endif
};
