/*
 * Checks the lock file that keeps a second instance from running, both within one process and
 * between two. For the second case the program starts itself again with "--hold": main sends that
 * child to holdLock, which takes the lock, reports it on standard output and waits until it is
 * killed. Holder owns the child, and a test must see locked() return true before it tries the lock
 * itself. Each test that takes a lock uses its own temporary folder, so locks don't meet.
 */
#include "core/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

namespace {
// Run as a child with "--hold <path>": takes the lock, says so, and waits to be ended.
int holdLock(const QString& path) {
    SingleInstance instance(path);
    if (instance.anotherInstanceRunning())
        return 2;
    // Output to a pipe is buffered, so without the flush below the parent would wait in vain for
    // this word.
    std::printf("locked\n");
    std::fflush(stdout);
    // The child never returns from here. It ends by being killed, so the destructor of its
    // instance doesn't run and the lock file stays behind.
    for (;;)
        QThread::sleep(1);
}

class Holder {
public:
    explicit Holder(const QString& path) {
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), path});
    }
    // Ends the child also when a failed check leaves the test early, and waits so that it is gone
    // before the folder is removed.
    ~Holder() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    bool locked() {
        // A child that could not get the lock exits without printing, so this gives false for it
        // as well.
        return process.waitForReadyRead(10000) && process.readAll().startsWith("locked");
    }
    QProcess process;
};
} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void lockFileInTheRuntimeFolder();
    void secondInstanceRefusedWhileTheFirstRuns();
    void lockOfAnotherProcess();
    void staleLockOfADeadProcessDoesNotBlock();
    void lockThatCannotBeMadeDoesNotClaimAnotherInstance();
};

void TestSingleInstance::lockFileInTheRuntimeFolder() {
    QCOMPARE(SingleInstance::defaultLockFilePath(),
             QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(QStringLiteral("ZAV.lock")));
}

void TestSingleInstance::secondInstanceRefusedWhileTheFirstRuns() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZAV.lock"));
    {
        SingleInstance first(path);
        QVERIFY(!first.anotherInstanceRunning());
        QVERIFY(QFile::exists(path));
        SingleInstance second(path);
        QVERIFY(second.anotherInstanceRunning());
    }
    // The first has ended: the lock is free again.
    QVERIFY(!QFile::exists(path));
    SingleInstance third(path);
    QVERIFY(!third.anotherInstanceRunning());
}

void TestSingleInstance::lockOfAnotherProcess() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZAV.lock"));
    Holder holder(path);
    QVERIFY(holder.locked());
    SingleInstance mine(path);
    QVERIFY(mine.anotherInstanceRunning());
    // Not only young locks: a long-running instance keeps blocking.
    QFile lock(path);
    // The file time can be set only on an open file, and this mode leaves the lock's content as it
    // is.
    QVERIFY(lock.open(QIODevice::ReadWrite));
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-3),
                             QFileDevice::FileModificationTime));
    lock.close();
    QVERIFY(SingleInstance(path).anotherInstanceRunning());
}

void TestSingleInstance::staleLockOfADeadProcessDoesNotBlock() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZAV.lock"));
    {
        Holder holder(path);
        QVERIFY(holder.locked());
        // Killed without a chance to remove its lock.
        holder.process.kill();
        // The child must be gone before the next attempt, or its lock would rightly still count.
        QVERIFY(holder.process.waitForFinished());
    }
    // Without this check the test would also pass if no stale lock had been left at all.
    QVERIFY(QFile::exists(path));
    SingleInstance next(path);
    QVERIFY(!next.anotherInstanceRunning());
}

void TestSingleInstance::lockThatCannotBeMadeDoesNotClaimAnotherInstance() {
    QTemporaryDir dir;
    SingleInstance instance(dir.filePath(QStringLiteral("missing-folder/ZAV.lock")));
    // A lock that can't be created must not be reported as another instance, or the program could
    // never start there.
    QVERIFY(!instance.anotherInstanceRunning());
}

// Written by hand because the child has to branch off before QTest reads the arguments; "--hold"
// is none of its options.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--hold") == 0)
        return holdLock(QString::fromLocal8Bit(argv[2]));
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_singleinstance.moc"
