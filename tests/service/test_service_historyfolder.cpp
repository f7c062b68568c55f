// The history folder zavd makes itself: group-readable and closed to others whatever
// the umask it was started with, so members of its group read the history; a folder
// that is already there keeps the mode its administrator gave it.
#include "ZavdProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {
// Starts zavd under umask 022, the umask a shell usually hands on, which alone would
// leave a new folder 0755.
bool startUnderShellUmask(ZavdProcess& zavd) {
    const mode_t previous = ::umask(022);
    const bool started = zavd.start();
    ::umask(previous);
    return started;
}

// A folder an administrator made, 0755.
bool makeOpenFolder(const QString& path) {
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), 0755) == 0;
}

int modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}
} // namespace

class TestServiceHistoryFolder : public QObject {
    Q_OBJECT
private slots:
    void folderMode_data();
    void folderMode();
};

void TestServiceHistoryFolder::folderMode_data() {
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("expected");
    QTest::newRow("made by zavd under umask 022") << false << 0750;
    QTest::newRow("there already, 0755") << true << 0755;
}

void TestServiceHistoryFolder::folderMode() {
    QFETCH(bool, existing);
    QFETCH(int, expected);
    QTemporaryDir dir;
    // Under a parent that is not there yet either.
    const QString history = dir.filePath(QStringLiteral("site/history"));
    if (existing)
        QVERIFY(makeOpenFolder(history));
    ZavdProcess zavd(dir.path());
    QVERIFY(zavd.writeConfig(
        "[module.a]\naddress = 127.0.9.21\n\n[history]\ndir = " + history.toUtf8() + "\n"));
    QVERIFY2(startUnderShellUmask(zavd), qPrintable(zavd.errorText()));
    QCOMPARE(modeOf(history), expected);
}

QTEST_GUILESS_MAIN(TestServiceHistoryFolder)
#include "test_service_historyfolder.moc"
