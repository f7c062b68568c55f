// Where zavd looks by default, on Linux and on Windows: the program-data folder, the
// configuration file and the history folder, with and without a state directory handed
// over, and the Windows service's log.
#include "service/DefaultPaths.h"

#include <QTest>

using defaultpaths::Platform;

// Checks the functions that pick the default paths, comparing whole strings so that a doubled or
// flipped separator fails. Qt Test pairs each check with the slot of the same name ending in
// _data: that one fills a table, then the check runs once a row and fetches the columns by name.
// Platform and folders go in as arguments, so the Windows rows run on Linux as well.
class TestServicePaths : public QObject {
    Q_OBJECT
private slots:
    void programData_data();
    void programData();
    void configFile_data();
    void configFile();
    void historyDir_data();
    void historyDir();
    void serviceLogFile_data();
    void serviceLogFile();
};

// An empty string stands for a source that names no folder.
void TestServicePaths::programData_data() {
    QTest::addColumn<QString>("knownFolder");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("expected");
    // Two different drives, so the result shows which argument won.
    QTest::newRow("the shell's over the variable") << "C:\\ProgramData"
                                                   << "D:\\Elsewhere"
                                                   << "C:\\ProgramData";
    QTest::newRow("the variable where the shell names none") << ""
                                                             << "D:\\Data"
                                                             << "D:\\Data";
    // With both empty the result stays empty; the fallback to C:\ProgramData shows up in the
    // functions that take this folder, in their "no variable" rows.
    QTest::newRow("neither") << ""
                             << ""
                             << "";
}

void TestServicePaths::programData() {
    QFETCH(QString, knownFolder);
    QFETCH(QString, variable);
    QFETCH(QString, expected);
    QCOMPARE(defaultpaths::programData(knownFolder, variable), expected);
}

void TestServicePaths::configFile_data() {
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("programData");
    QTest::addColumn<QString>("expected");
    // A program-data folder is handed over here too, to show that it has no effect on Linux.
    QTest::newRow("linux") << Platform::Linux << "C:\\ProgramData"
                           << "/etc/zav/zavd.conf";
    QTest::newRow("windows") << Platform::Windows << "C:\\ProgramData"
                             << "C:\\ProgramData\\ZAV\\zavd.conf";
    // The folder already ends in a backslash, and the result still has one before ZAV, not two.
    QTest::newRow("windows, other drive") << Platform::Windows << "D:\\Data\\"
                                          << "D:\\Data\\ZAV\\zavd.conf";
    QTest::newRow("windows, no variable") << Platform::Windows << ""
                                          << "C:\\ProgramData\\ZAV\\zavd.conf";
}

void TestServicePaths::configFile() {
    QFETCH(Platform, platform);
    QFETCH(QString, programData);
    QFETCH(QString, expected);
    QCOMPARE(defaultpaths::configFile(platform, programData), expected);
}

void TestServicePaths::historyDir_data() {
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("programData");
    QTest::addColumn<QString>("expected");
    const QString data = QStringLiteral("C:\\ProgramData");
    QTest::newRow("linux, none") << Platform::Linux << "" << data << "/var/lib/zav";
    QTest::newRow("linux, one") << Platform::Linux << "/run/state/zav" << data << "/run/state/zav";
    // The state can be several folders joined by colons; the first is taken, here /var/lib/zav.
    QTest::newRow("linux, a list")
        << Platform::Linux << "/var/lib/zav:/var/lib/other" << data << "/var/lib/zav";
    QTest::newRow("windows, none")
        << Platform::Windows << "" << data << "C:\\ProgramData\\ZAV\\history";
    // The split at the colon must not happen on Windows: it would cut C:\zav-state down to C.
    QTest::newRow("windows, drive letter kept")
        << Platform::Windows << "C:\\zav-state" << data << "C:\\zav-state";
    // A state folder handed over comes back as written: the slashes are not turned and no
    // ZAV\history is added.
    QTest::newRow("windows, forward slashes")
        << Platform::Windows << "E:/state/zav" << data << "E:/state/zav";
    // Two fallbacks in a row: no state leads to the history folder below program data, and no
    // program data leads to C:\ProgramData.
    QTest::newRow("windows, no variable") << Platform::Windows << ""
                                          << ""
                                          << "C:\\ProgramData\\ZAV\\history";
}

void TestServicePaths::historyDir() {
    QFETCH(Platform, platform);
    QFETCH(QString, state);
    QFETCH(QString, programData);
    QFETCH(QString, expected);
    QCOMPARE(defaultpaths::historyDir(platform, state, programData), expected);
}

void TestServicePaths::serviceLogFile_data() {
    QTest::addColumn<QString>("programData");
    QTest::addColumn<QString>("expected");
    QTest::newRow("set") << "C:\\ProgramData"
                         << "C:\\ProgramData\\ZAV\\zavd.log";
    // The same joining rule as for the configuration file: one backslash, whether or not the
    // folder brings its own.
    QTest::newRow("trailing separator") << "D:\\Data\\"
                                        << "D:\\Data\\ZAV\\zavd.log";
    QTest::newRow("no variable") << ""
                                 << "C:\\ProgramData\\ZAV\\zavd.log";
}

void TestServicePaths::serviceLogFile() {
    QFETCH(QString, programData);
    QFETCH(QString, expected);
    QCOMPARE(defaultpaths::serviceLogFile(programData), expected);
}

QTEST_GUILESS_MAIN(TestServicePaths)
#include "test_service_paths.moc"
