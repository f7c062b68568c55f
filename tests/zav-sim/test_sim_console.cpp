// The emulator's SIGHUP wake-up: its socket pair is not inherited by what it starts, and
// a hangup still reaches the event loop.
#include "ConsoleInput.h"

#include <QDir>
#include <QSet>
#include <QTest>
#include <csignal>
#include <fcntl.h>

namespace {
QSet<int> openDescriptors() {
    QSet<int> fds;
    const QStringList names = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files);
    for (const QString& name : names)
        fds.insert(name.toInt());
    return fds;
}
} // namespace

class TestSimConsole : public QObject {
    Q_OBJECT
private slots:
    void hangupPairIsCloseOnExec();
};

void TestSimConsole::hangupPairIsCloseOnExec() {
    const QSet<int> before = openDescriptors();
    QObject owner;
    int restarts = 0;
    consoleinput::watchHangup(&owner, [&restarts] { ++restarts; });
    const QSet<int> added = openDescriptors() - before;
    QCOMPARE(added.size(), 2);
    for (const int fd : added) {
        const int flags = ::fcntl(fd, F_GETFD);
        QVERIFY2(flags >= 0 && (flags & FD_CLOEXEC) != 0, qPrintable(QString::number(fd)));
    }
    QCOMPARE(::raise(SIGHUP), 0);
    QTRY_COMPARE(restarts, 1);
}

QTEST_GUILESS_MAIN(TestSimConsole)
#include "test_sim_console.moc"
