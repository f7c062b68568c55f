#pragma once

#include <QLockFile>
#include <QString>

// One running instance per user: the lock file "ZAV.lock" in the user's runtime
// folder. A lock left by a process that has died does not block a start.
class SingleInstance {
public:
    explicit SingleInstance(const QString& lockFilePath = defaultLockFilePath());

    // Takes the lock when it is free. True only when another living instance holds
    // it; a lock that cannot be created for any other reason (a folder that is not
    // writable) does not stop the program, it runs without the guard.
    bool anotherInstanceRunning();

    static QString defaultLockFilePath();

private:
    QLockFile lock_;
};
