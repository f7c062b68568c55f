// The service's configuration file: what it gives, and every kind of bad input with
// the line it is reported on.
#include "service/ServiceConfig.h"
#include "support/MissingTool.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

// Feeds configuration text to loadConfig and checks either the settings that come out or the
// problems reported, with their line, level and wording. A test puts its text on disk with
// write(), loads it under the environment from noSystemd(), to which some tests add a variable,
// and uses problemLines() to search the report and to explain a failure. Each slot ending in _data
// fills a table, and Qt Test runs the slot of the same name once for each row. checkCommand goes
// another way: it starts the built zavd with --check and compares its whole standard output and
// its exit code. The slots share only dir_, which init() replaces, so none relies on files or on
// the order of another.
class TestServiceConfig : public QObject {
    Q_OBJECT

private slots:
    void init();
    void goodFileWithDefaults();
    void sectionsAndNumbers();
    void literalValues_data();
    void literalValues();
    void windowsPathsAsWritten();
    void sameSizeEditWithItsTimeKept();
    void badFiles_data();
    void badFiles();
    void passwordFile_data();
    void passwordFile();
    void passwordInTheClear_data();
    void passwordInTheClear();
    void credentialsDirectory();
    void passwordNeverFromTheFile();
    void checkCommand_data();
    void checkCommand();
    void webFiles_data();
    void webFiles();

private:
    QString write(const QByteArray& text, const QString& name = QStringLiteral("zavd.conf"));
    static QProcessEnvironment noSystemd();
    QString problemLines(const ConfigLoad& load);

    // Owns the folder the files of the current row live in. Replacing or destroying it deletes the
    // folder with its contents, so paths from write() are good only until the next init().
    std::unique_ptr<QTemporaryDir> dir_;
};

// Qt Test calls this before each test function, and again before each data row, so a file such as
// users or pw from one row cannot be found by the next. A folder that could not be made fails the
// test here, before write() would return a null path.
void TestServiceConfig::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

// Creates or overwrites a file in the current folder and returns its full path, or a null string
// if it cannot be opened, for instance because it is read-only or its subfolder does not exist.
// The QFile is destroyed on return, which flushes and closes it, so the caller can have the file
// read at once.
QString TestServiceConfig::write(const QByteArray& text, const QString& name) {
    const QString path = dir_->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(text);
    return path;
}

// Starts from an empty environment, not a copy of the test's own. STATE_DIRECTORY or
// CREDENTIALS_DIRECTORY set where the tests run would otherwise change the history folder or
// supply a password, and the checks of the defaults would depend on the machine.
QProcessEnvironment TestServiceConfig::noSystemd() {
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    return env;
}

QString TestServiceConfig::problemLines(const ConfigLoad& load) {
    return load.report(QStringLiteral("f")).join(u'\n');
}

void TestServiceConfig::goodFileWithDefaults() {
    const QString path = write("; a fleet of two\n"
                               "[module.boiler]\n"
                               "address = 127.0.5.81\n"
                               "alias = Boiler room; east\n"
                               "\n"
                               "[module.pump-2]\n"
                               "address = 127.0.5.82\n");
    const ConfigLoad load = loadConfig(path, noSystemd());
    QVERIFY2(load.ok(), qPrintable(problemLines(load)));
    QVERIFY(load.problems.isEmpty());
    const ServiceConfig& c = load.config;
    QCOMPARE(c.modules.size(), 2);
    QCOMPARE(c.modules[0].node, QStringLiteral("boiler"));
    QCOMPARE(c.modules[0].address, QStringLiteral("127.0.5.81"));
    QCOMPARE(c.modules[0].alias, QStringLiteral("Boiler room; east"));
    QCOMPARE(c.modules[0].line, 2);
    QCOMPARE(c.modules[1].node, QStringLiteral("pump-2"));
    QCOMPARE(c.modules[1].alias, QString());
    // Sections left out: publishers off, history and alarms with the desktop's defaults.
    QVERIFY(!c.mqtt);
    QVERIFY(!c.prometheusListen);
    QVERIFY(!c.modbus);
    QVERIFY(!c.webListen);
    QCOMPARE(c.historyDir, QStringLiteral("/var/lib/zav"));
    QCOMPARE(c.historyDays, 90);
    QCOMPARE(c.alarms.unreachableSeconds, 60);
    QCOMPARE(c.alarms.reminderMinutes, 15);
    QCOMPARE(c.alarms.plausibility, true);
    QCOMPARE(c.alarms.flappingSwitches, 5);
    QCOMPARE(c.alarms.flappingMinutes, 10);

    // STATE_DIRECTORY may list several folders separated by colons, and the first is taken. That
    // first entry equals the built-in default here, so this check shows that the list is split,
    // and the one with /run/state/zav shows that the variable is read at all.
    QProcessEnvironment systemd = noSystemd();
    systemd.insert(QStringLiteral("STATE_DIRECTORY"),
                   QStringLiteral("/var/lib/zav:/var/lib/other"));
    QCOMPARE(loadConfig(path, systemd).config.historyDir, QStringLiteral("/var/lib/zav"));
    systemd.insert(QStringLiteral("STATE_DIRECTORY"), QStringLiteral("/run/state/zav"));
    QCOMPARE(loadConfig(path, systemd).config.historyDir, QStringLiteral("/run/state/zav"));
}

// Where goodFileWithDefaults checks a default, the value given here differs from it, such as 30
// seconds instead of 60 or 7 days instead of 90, so a key that was ignored would show up. Switches
// are written as false, no and 0 to cover three spellings of off.
void TestServiceConfig::sectionsAndNumbers() {
    const QString path =
        write("[module.a]\naddress = 127.0.5.83\nmodbus_unit = 2\n"
              "[module.b]\naddress = 127.0.5.84\n"
              "[module.c]\naddress = 127.0.5.85\n"
              "[mqtt]\nhost = 127.0.5.86\nport = 1884\nbase = site/zav\n"
              "discovery = false\nclient_id = hall\ntls = no\n"
              "[prometheus]\nlisten = 127.0.5.86:9999\n"
              "[modbus]\nlisten = 127.0.5.86:1600\nallow = 127.0.5.87, 127.0.5.88\n"
              "idle_seconds = 5\n"
              "[web]\nlisten = 127.0.5.86:8080\n"
              "[history]\ndir = /srv/zav\ndays = 7\n"
              "[alarms]\nunreachable_seconds = 30\nreminder_minutes = 0\n"
              "plausibility = 0\nplausibility_margin = 2.5\n"
              "flapping_switches = 8\nflapping_minutes = 30\n");
    const ConfigLoad load = loadConfig(path, noSystemd());
    QVERIFY2(load.ok(), qPrintable(problemLines(load)));
    const ServiceConfig& c = load.config;
    // A module without a unit is not on Modbus.
    QCOMPARE(c.modules[0].modbusUnit, 2);
    QCOMPARE(c.modules[1].modbusUnit, 0);
    QCOMPARE(c.modules[2].modbusUnit, 0);
    // QVERIFY leaves the function when it fails, so the optional section is known to be there
    // before the lines below dereference it. The same guard stands before the Modbus checks.
    QVERIFY(c.mqtt);
    QCOMPARE(c.mqtt->settings.host, QStringLiteral("127.0.5.86"));
    QCOMPARE(c.mqtt->settings.port, 1884);
    QCOMPARE(c.mqtt->settings.baseTopic, QStringLiteral("site/zav"));
    QCOMPARE(c.mqtt->settings.discovery, false);
    // The text has no key for the prefix, so this is the default, kept although other keys of
    // [mqtt] are set.
    QCOMPARE(c.mqtt->settings.discoveryPrefix, QStringLiteral("homeassistant"));
    QCOMPARE(c.mqtt->settings.clientId, QStringLiteral("hall"));
    QCOMPARE(c.prometheusListen, QStringLiteral("127.0.5.86:9999"));
    QVERIFY(c.modbus);
    QCOMPARE(c.modbus->listen, QStringLiteral("127.0.5.86:1600"));
    QCOMPARE(c.modbus->allow,
             (QStringList{QStringLiteral("127.0.5.87"), QStringLiteral("127.0.5.88")}));
    QCOMPARE(c.modbus->idleSeconds, 5);
    QCOMPARE(c.webListen, QStringLiteral("127.0.5.86:8080"));
    QCOMPARE(c.historyDir, QStringLiteral("/srv/zav"));
    QCOMPARE(c.historyDays, 7);
    QCOMPARE(c.alarms.unreachableSeconds, 30);
    QCOMPARE(c.alarms.reminderMinutes, 0);
    QCOMPARE(c.alarms.plausibility, false);
    QCOMPARE(c.alarms.plausibilityMarginCelsius, 2.5);
    QCOMPARE(c.alarms.flappingSwitches, 8);
    QCOMPARE(c.alarms.flappingMinutes, 30);
}

// Each row is one key with a value that has to come back unchanged apart from outer blanks. The
// doubled backslashes are C++ escapes: the file holds single ones, and "back\\nslash" is a
// backslash followed by the letter n, not a line break.
void TestServiceConfig::literalValues_data() {
    QTest::addColumn<QByteArray>("key"); // in [module.a] or [history]
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("backslash path")
        << QByteArray("dir") << QByteArray("C:\\ProgramData\\ZAV\\history")
        << QStringLiteral("C:\\ProgramData\\ZAV\\history");
    QTest::newRow("quotes and a backslash")
        << QByteArray("alias") << QByteArray("Tr \"1\" \\ back\\nslash")
        << QStringLiteral("Tr \"1\" \\ back\\nslash");
    QTest::newRow("quoted whole") << QByteArray("alias") << QByteArray("\"Boiler\"")
                                  << QStringLiteral("\"Boiler\"");
    QTest::newRow("comment signs inside")
        << QByteArray("alias") << QByteArray("a ; b # c, d") << QStringLiteral("a ; b # c, d");
    // The two bytes of one letter, repeated 256 times, make 512 bytes but 256 characters. That the
    // alias is accepted shows the limit counts characters; the rows with 257 in badFiles_data lie
    // just beyond it.
    QTest::newRow("alias of 256 characters")
        << QByteArray("alias") << QByteArray("\xc3\xbc").repeated(256) << QString(256, QChar(0xfc));
    // Blanks and tabs around the value go, those inside stay. Only the first equals sign on the
    // line separates key from value, so the second one remains in the alias.
    QTest::newRow("trimmed, UTF-8 kept")
        << QByteArray("alias") << QByteArray(" \t K\xc3\xbchlraum = 2 \t ")
        << QStringLiteral("K\u00fchlraum = 2");
}

void TestServiceConfig::literalValues() {
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    // dir belongs to [history], alias to the module, so the section header is added only for dir.
    // The module comes first in both cases because a file without a module is refused.
    const bool dir = key == "dir";
    const QByteArray text = "[module.a]\naddress = 127.0.5.80\n" +
                            (dir ? QByteArray("[history]\n") : QByteArray()) + key + " =" + value +
                            "\n";
    // The text is joined with " =" and no blank after it, so the value's leading blanks are
    // exactly those the row supplies.
    const ConfigLoad load = loadConfig(write(text), noSystemd());
    QVERIFY2(load.ok(), qPrintable(problemLines(load)));
    // value(0) returns an empty module if the list has none, so a parsing failure shows as a wrong
    // alias and not as an access out of range.
    QCOMPARE(dir ? load.config.historyDir : load.config.modules.value(0).alias, expected);
}

// The file zavd.exe is checked with under wine: here too each path is the string as
// written, no backslash taken as an escape.
void TestServiceConfig::windowsPathsAsWritten() {
    // The result is not required to be ok, since the password file it names is missing here and
    // that is an error. The settings are filled in all the same, and the checks below rely on it.
    const ConfigLoad load = loadConfig(QStringLiteral(ZAV_WINDOWS_CONF), noSystemd());
    QCOMPARE(load.config.historyDir, QStringLiteral("C:\\zav\\history\\north"));
    QVERIFY(load.config.mqtt);
    QCOMPARE(load.config.mqtt->settings.caFile, QStringLiteral("C:\\zav\\tls\\ca.pem"));
    // Neither file is on this machine: the problems name them as written.
    const QString problems = load.report(QStringLiteral("f")).join(u'\n');
    QVERIFY2(problems.contains(QStringLiteral(
                 "Password file \"C:\\zav\\secrets\\mqtt-password\" does not exist")),
             qPrintable(problems));
    QVERIFY2(problems.contains(QStringLiteral("CA file \"C:\\zav\\tls\\ca.pem\" cannot be read")),
             qPrintable(problems));
}

// A reload reads the bytes as they are now, whatever the file's size and time say.
void TestServiceConfig::sameSizeEditWithItsTimeKept() {
    const QString path = write("[module.a]\naddress = 127.0.5.80\nalias = first\n");
    QCOMPARE(loadConfig(path, noSystemd()).config.modules.value(0).alias, QStringLiteral("first"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
    // Steps back over "first\n", six bytes, and overwrites it with "other\n", also six. ReadWrite
    // without Truncate keeps the rest of the file, so the size stays the same.
    QVERIFY(file.seek(file.size() - 6));
    QCOMPARE(file.write("other\n"), 6);
    // The write is still in QFile's buffer. It has to reach the disk before the time is put back,
    // or the flush on close would come afterwards and set a new modification time.
    file.flush();
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    // Checks the premise: if the time had changed after all, the reload below would prove nothing
    // about files whose size and time look the same.
    QCOMPARE(QFileInfo(path).lastModified(), modified);
    QCOMPARE(loadConfig(path, noSystemd()).config.modules.value(0).alias, QStringLiteral("other"));
}

void TestServiceConfig::badFiles_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("words");

    const QByteArray ok = "[module.a]\naddress = 127.0.5.91\n";
    QTest::newRow("empty") << QByteArray("\n  \n; only a comment\n") << 0 << "error"
                           << "empty";
    QTest::newRow("not INI at all") << QByteArray("{\"modules\": [1, 2]}\n") << 1 << "error"
                                    << "not an INI line";
    QTest::newRow("prose in a section") << QByteArray(ok + "this is no INI line\n") << 3 << "error"
                                        << "not an INI line";
    QTest::newRow("binary line") << QByteArray(ok + "\x01\x02garbage\n") << 3 << "error"
                                 << "not an INI line";
    QTest::newRow("name: value") << QByteArray(ok + "alias: x\n") << 3 << "error"
                                 << "not an INI line";
    QTest::newRow("tab in an alias") << QByteArray(ok + "alias = a\tb\n") << 3 << "error"
                                     << "control character";
    QTest::newRow("escape in an alias") << QByteArray(ok + "alias = a\x1b[2Jb\n") << 3 << "error"
                                        << "control character";
    // The literal is split before the b because b is also a hexadecimal digit: written in one
    // piece, the escape would run on and take it in. The two bytes are the UTF-8 form of U+0085, a
    // control character above the ASCII range.
    QTest::newRow("C1 control in an alias") << QByteArray(ok + "alias = a\xc2\x85"
                                                               "b\n")
                                            << 3 << "error"
                                            << "control character";
    // The length is given because a NUL would otherwise end the literal when it is turned into a
    // QByteArray. The 15 bytes are "alias = a" with 9, the NUL, "<0>b" with 4 and the line break;
    // edit the text and the count has to follow.
    QTest::newRow("NUL in an alias")
        << QByteArray(ok + QByteArray("alias = a\0<0>b\n", 15)) << 3 << "error"
        << "NUL byte";
    QTest::newRow("carriage return in an alias")
        << QByteArray(ok + "alias = a\rb\n") << 3 << "error"
        << "control character";
    QTest::newRow("alias over 256 characters")
        << QByteArray(ok + "alias = " + QByteArray(257, 'x') + "\n") << 3 << "error"
        << "alias longer than 256 characters";
    QTest::newRow("alias over 256 characters, umlauts")
        << QByteArray(ok + "alias = " + QByteArray("\xc3\xbc").repeated(257) + "\n") << 3 << "error"
        << "alias longer than 256 characters";
    // The first equals sign ends the key, so the alias itself begins with the second. An alias
    // starting with =, - or @ draws a warning only: the file is still accepted, and -12.5 is
    // warned about although it is a plain number.
    QTest::newRow("alias like a formula")
        << QByteArray(ok + "alias = =HYPERLINK(\"x\")\n") << 3 << "warning"
        << "starts like a spreadsheet formula";
    QTest::newRow("alias like a negative number")
        << QByteArray(ok + "alias = -12.5\n") << 3 << "warning"
        << "spreadsheet formula";
    QTest::newRow("alias with an at sign first")
        << QByteArray(ok + "alias = @home\n") << 3 << "warning"
        << "spreadsheet formula";
    QTest::newRow("alias not UTF-8") << QByteArray(ok + "alias = K\xfchlraum\n") << 3 << "error"
                                     << "not UTF-8";
    QTest::newRow("section name not UTF-8")
        << QByteArray(ok + "[module.b\xff]\naddress = 127.0.5.92\n") << 3 << "error"
        << "not UTF-8 in a section name";
    QTest::newRow("control character in a section name")
        << QByteArray(ok + "[mqtt\x7f]\nhost = 127.0.5.1\n") << 3 << "error"
        << "section name";
    QTest::newRow("comment after a section")
        << QByteArray(ok + "[history] ; old\n") << 3 << "warning"
        << "text after ]";
    QTest::newRow("no module") << QByteArray("[mqtt]\nhost = 127.0.5.1\n") << 0 << "error"
                               << "no module";
    QTest::newRow("missing address") << QByteArray(ok + "[module.b]\nalias = x\n") << 3 << "error"
                                     << "has no address";
    QTest::newRow("duplicate address") << QByteArray("[module.a]\naddress = 127.0.5.91\n"
                                                     "alias = x\naddress = 127.0.5.92\n")
                                       << 4 << "error"
                                       << "duplicate address";
    QTest::newRow("malformed address")
        << QByteArray("[module.a]\naddress = 127.0.5.256\n") << 2 << "error"
        << "not an IPv4 address";
    QTest::newRow("host name as address")
        << QByteArray("[module.a]\naddress = boiler.local\n") << 2 << "error"
        << "not an IPv4 address";
    QTest::newRow("two modules one address")
        << QByteArray(ok + "[module.b]\n\naddress = 127.0.5.91\n") << 5 << "error"
        << "already module a's";
    QTest::newRow("module twice") << QByteArray(ok + "[module.a]\nalias = y\n") << 3 << "error"
                                  << "given twice";
    QTest::newRow("bad module name")
        << QByteArray("[module.a/b]\naddress = 127.0.5.91\n") << 1 << "error"
        << "module name";
    QTest::newRow("unknown key") << QByteArray(ok + "colour = red\n") << 3 << "warning"
                                 << "unknown key \"colour\"";
    QTest::newRow("unknown section") << QByteArray(ok + "[extras]\nx = 1\n") << 3 << "warning"
                                     << "unknown section";
    QTest::newRow("key outside sections") << QByteArray("debug = 1\n" + ok) << 1 << "warning"
                                          << "outside any section";
    QTest::newRow("port not a number") << QByteArray(ok + "[mqtt]\nport = 18x3\n") << 4 << "error"
                                       << "port \"18x3\"";
    QTest::newRow("port out of range") << QByteArray(ok + "[mqtt]\nport = 70000\n") << 4 << "error"
                                       << "1-65535";
    QTest::newRow("days negative") << QByteArray(ok + "[history]\ndays = -1\n") << 4 << "error"
                                   << "days";
    QTest::newRow("unreachable too short")
        << QByteArray(ok + "[alarms]\nunreachable_seconds = 5\n") << 4 << "error"
        << "10-3600";
    QTest::newRow("flapping switches too few")
        << QByteArray(ok + "[alarms]\nflapping_switches = 1\n") << 4 << "error"
        << "2-100";
    // The decimal separator is a point whatever the locale; a comma makes the value invalid
    // instead of cutting it to 2.
    QTest::newRow("margin not a number")
        << QByteArray(ok + "[alarms]\nplausibility_margin = 2,5\n") << 4 << "error"
        << "plausibility_margin";
    QTest::newRow("switch not a switch") << QByteArray(ok + "[mqtt]\ntls = maybe\n") << 4 << "error"
                                         << "not true or false";
    QTest::newRow("modbus unit out of range")
        << QByteArray("[module.a]\naddress = 127.0.5.91\nmodbus_unit = 248\n") << 3 << "error"
        << "1-247";
    QTest::newRow("modbus unit twice")
        << QByteArray(ok + "modbus_unit = 4\n[module.b]\naddress = 127.0.5.92\nmodbus_unit = 4\n")
        << 6 << "error"
        << "already another module's";
    QTest::newRow("modbus allow not IPv4")
        << QByteArray(ok + "[modbus]\nallow = 127.0.5.1, scada\n") << 4 << "error"
        << "\"scada\"";
    QTest::newRow("modbus idle time 0")
        << QByteArray(ok + "[modbus]\nidle_seconds = 0\n") << 4 << "error"
        << "1-3600";
    QTest::newRow("modbus idle time over an hour")
        << QByteArray(ok + "[modbus]\nidle_seconds = 3601\n") << 4 << "error"
        << "1-3600";
    QTest::newRow("prometheus listen")
        << QByteArray(ok + "[prometheus]\nlisten = 9713\n") << 4 << "error"
        << "";
    QTest::newRow("unreadable password file")
        << QByteArray(ok + "[mqtt]\nuser = zav\npassword_file = /nonexistent/pw\n") << 5 << "error"
        << "does not exist";
}

void TestServiceConfig::badFiles() {
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(QString, level);
    QFETCH(QString, words);
    const ConfigLoad load = loadConfig(write(text), noSystemd());
    const QString lines = problemLines(load);
    const QString where = line > 0 ? QStringLiteral("f:%1: ").arg(line) : QStringLiteral("f: ");
    bool found = false;
    // Looks through the whole report instead of its first line, because one mistake may bring
    // further problems with it. Line, level and words have to meet in the same entry; found on
    // separate entries they do not count.
    for (const QString& l : load.report(QStringLiteral("f")))
        found = found || (l.startsWith(where + level + QStringLiteral(": ")) && l.contains(words));
    QVERIFY2(
        found,
        qPrintable(
            QStringLiteral("expected %1%2: ...%3... in:\n%4").arg(where, level, words, lines)));
    // An error refuses the file; a warning alone does not.
    QCOMPARE(load.ok(), level == u"warning");
}

// The modes are octal. Read permission for the group alone is enough for a refusal, not only
// permission for everyone.
void TestServiceConfig::passwordFile_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("owner only") << 0600 << true;
    QTest::newRow("group may read") << 0640 << false;
    QTest::newRow("everyone may read") << 0644 << false;
}

void TestServiceConfig::passwordFile() {
    QFETCH(int, mode);
    QFETCH(bool, accepted);
    const QString pw = write("s3cret\n", QStringLiteral("pw"));
    // The file is created with whatever the umask of the run leaves, so the mode is set explicitly
    // afterwards. Without this the outcome would depend on the shell that started the test.
    QCOMPARE(::chmod(qPrintable(pw), mode_t(mode)), 0);
    const ConfigLoad load =
        loadConfig(write("[module.a]\naddress = 127.0.5.93\n[mqtt]\nuser = zav\npassword_file = " +
                         pw.toUtf8() + "\nhost = 127.0.5.93\n"),
                   noSystemd());
    QCOMPARE(load.ok(), accepted);
    if (accepted) {
        // The file holds the password and a line break; the break is not part of the password.
        QCOMPARE(load.config.mqtt->password, QStringLiteral("s3cret"));
    } else {
        // password_file is the fifth line of the text: module header, address, [mqtt], user, then
        // the file. The report has to begin with this problem.
        QVERIFY2(problemLines(load).startsWith(QStringLiteral("f:5: error: ")),
                 qPrintable(problemLines(load)));
        QVERIFY(problemLines(load).contains(QStringLiteral("can be read by others")));
    }
    // The password itself appears in no message.
    QVERIFY(!problemLines(load).contains(QStringLiteral("s3cret")));
}

// The warning depends on where the credentials would travel. Loopback addresses and localhost stay
// on the machine, and TLS covers the way to another host; any other name is warned about without
// being looked up as local. CA in the last row is replaced by the path of a file when the test
// runs.
void TestServiceConfig::passwordInTheClear_data() {
    QTest::addColumn<QByteArray>("mqtt");
    QTest::addColumn<bool>("warned");
    QTest::newRow("loopback") << QByteArray("host = 127.0.0.1\n") << false;
    QTest::newRow("localhost") << QByteArray("host = localhost\n") << false;
    QTest::newRow("IPv6 loopback") << QByteArray("host = ::1\n") << false;
    QTest::newRow("another host") << QByteArray("host = 192.0.2.7\n") << true;
    QTest::newRow("a name") << QByteArray("host = broker.example\n") << true;
    QTest::newRow("another host, TLS")
        << QByteArray("host = 192.0.2.7\ntls = true\nca_file = CA\n") << false;
}

void TestServiceConfig::passwordInTheClear() {
    QFETCH(QByteArray, mqtt);
    QFETCH(bool, warned);
    const QString pw = write("s3cret\n", QStringLiteral("pw"));
    QCOMPARE(::chmod(qPrintable(pw), 0600), 0);
    // The file has to exist and be readable, or the TLS row would report a problem with the CA
    // file. Its content does not matter to loadConfig here, as the row is expected to load without
    // an error.
    const QString ca = write("not checked as a certificate here\n", QStringLiteral("ca"));
    const ConfigLoad load =
        loadConfig(write("[module.a]\naddress = 127.0.5.96\n[mqtt]\nuser = zav\npassword_file = " +
                         pw.toUtf8() + "\n" + mqtt.replace("CA", ca.toUtf8())),
                   noSystemd());
    QVERIFY2(load.ok(), qPrintable(problemLines(load)));
    QCOMPARE(
        problemLines(load).contains(QStringLiteral("warning: the user name and password go to")),
        warned);
}

void TestServiceConfig::credentialsDirectory() {
    QVERIFY(dir_->isValid());
    QDir(dir_->path()).mkdir(QStringLiteral("cred"));
    // write() does not create folders, so the subfolder has to be made first. The name
    // mqtt-password is the one looked up in the folder that CREDENTIALS_DIRECTORY names; the
    // configuration itself has no password_file key.
    const QString credential = write("from-systemd\n", QStringLiteral("cred/mqtt-password"));
    QFile::setPermissions(credential, QFileDevice::ReadOwner);
    QProcessEnvironment env = noSystemd();
    env.insert(QStringLiteral("CREDENTIALS_DIRECTORY"), dir_->filePath(QStringLiteral("cred")));
    const QString conf =
        write("[module.a]\naddress = 127.0.5.94\n[mqtt]\nuser = zav\nhost = 127.0.5.94\n");
    const ConfigLoad load = loadConfig(conf, env);
    QVERIFY2(load.ok(), qPrintable(problemLines(load)));
    QCOMPARE(load.config.mqtt->password, QStringLiteral("from-systemd"));
    // Without the credential there is no password at all; the unit's empty stand-in
    // for a missing file is none either.
    QCOMPARE(loadConfig(conf, noSystemd()).config.mqtt->password, QString());
    // The credential was made read-only above, and write() could not open it again as an ordinary
    // user. The old content would then stay, and the last check would see the first password.
    QFile::setPermissions(credential, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    write("", QStringLiteral("cred/mqtt-password"));
    const ConfigLoad empty = loadConfig(conf, env);
    QVERIFY2(empty.ok(), qPrintable(problemLines(empty)));
    QCOMPARE(empty.config.mqtt->password, QString());
}

void TestServiceConfig::passwordNeverFromTheFile() {
    const ConfigLoad load =
        loadConfig(write("[module.a]\naddress = 127.0.5.95\n[mqtt]\nuser = zav\npassword = plain\n"
                         "host = 127.0.5.95\n"),
                   noSystemd());
    QVERIFY(load.ok());
    QCOMPARE(load.config.mqtt->password, QString());
    QVERIFY(problemLines(load).startsWith(QStringLiteral("f:5: warning: password is never read")));
    QVERIFY(!problemLines(load).contains(QStringLiteral("plain")));
}

// Each row lists the complete standard output of zavd --check, so an additional line fails the
// test as much as a missing one. Exit code 0 goes with the ok line, 1 with at least one error.
void TestServiceConfig::checkCommand_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("fileLimit"); // the hard limit it runs under; 0: as it is
    QTest::newRow("good") << QByteArray("[module.a]\naddress = 127.0.5.96\n") << 0
                          << QStringList{QStringLiteral("zavd.conf: ok, 1 modules")} << 0;
    // 64 + the one Modbus listener (its socket, its wake-up, 32 clients) + 600 * (link,
    // history file) = 1298: the listener is counted once, not once per module.
    QByteArray fleet = "[modbus]\nlisten = 127.0.5.1:1502\n";
    for (int i = 0; i < 600; ++i) {
        fleet += QStringLiteral("[module.m%1]\naddress = 127.0.%2.%3\n")
                     .arg(i)
                     .arg(1 + i / 250)
                     .arg(1 + i % 250)
                     .toUtf8();
        // Only the first 40 modules get a unit, which keeps the numbers unique and inside 1-247.
        // Several units are needed to show that the listener's share, 1 + 1 + 32 = 34, is added
        // once: 64 + 34 + 1200 = 1298.
        if (i < 40)
            fleet += QStringLiteral("modbus_unit = %1\n").arg(i + 1).toUtf8();
    }
    QTest::newRow("fleet beyond the file limit")
        << fleet << 1
        << QStringList{QStringLiteral(
               "zavd.conf: error: the fleet needs 1298 open files, the limit "
               "allows 1000 (raise LimitNOFILE= to 1298)")}
        << 1000;
    // The limit equals the need exactly, and that is enough; only a smaller limit is refused.
    QTest::newRow("fleet within it")
        << fleet << 0 << QStringList{QStringLiteral("zavd.conf: ok, 600 modules")} << 1298;
    // The scrape endpoint's server and its 32 connections on top: 1334.
    QTest::newRow("fleet and scrape endpoint beyond it")
        << "[prometheus]\nlisten = 127.0.5.1:9713\n" + fleet << 1
        << QStringList{QStringLiteral(
               "zavd.conf: error: the fleet needs 1334 open files, the limit "
               "allows 1298 (raise LimitNOFILE= to 1334)")}
        << 1298;
    QTest::newRow("every problem, in line order")
        << QByteArray("[module.a]\naddress = 127.0.5.300\ncolour = red\n[module.b]\n") << 1
        << QStringList{QStringLiteral(
                           "zavd.conf:2: error: address \"127.0.5.300\" is not an IPv4 address"),
                       QStringLiteral(
                           "zavd.conf:3: warning: unknown key \"colour\" in [module.a], ignored"),
                       QStringLiteral("zavd.conf:4: error: [module.b] has no address")}
        << 0;
    QTest::newRow("what it cannot take")
        << QByteArray("[module.a]\naddress = 127.0.5.96\nalias = \x01x\n[module.\xe2\x82]\n"
                      "address = 127.0.5.97\n") +
               QByteArray("alias = \0\n", 10)
        << 1
        << QStringList{QStringLiteral("zavd.conf:3: error: control character or text that is not "
                                      "UTF-8"),
                       QStringLiteral("zavd.conf:4: error: control character or text that is not "
                                      "UTF-8 in a section name"),
                       QStringLiteral("zavd.conf:6: error: a NUL byte in the line")}
        << 0;
    // Every unit on the one listener: only its own port is taken.
    const QByteArray unit2 = "[module.a]\naddress = 127.0.5.96\nmodbus_unit = 2\n"
                             "[modbus]\nlisten = 127.0.5.1:1502\n";
    QTest::newRow("scrape on the Modbus port")
        << unit2 + "[prometheus]\nlisten = 127.0.5.1:1502\n"
        << 1
        << QStringList{QStringLiteral("zavd.conf:7: error: listen 127.0.5.1:1502 takes the port of "
                                      "the Modbus listener 127.0.5.1:1502")}
        << 0;
    QTest::newRow("scrape on every address")
        << unit2 + "[prometheus]\nlisten = 0.0.0.0:1502\n"
        << 1
        << QStringList{QStringLiteral("zavd.conf:7: error: listen 0.0.0.0:1502 takes the port of "
                                      "the Modbus listener 127.0.5.1:1502")}
        << 0;
    QTest::newRow("Modbus on every address")
        << QByteArray("[prometheus]\nlisten = 127.0.5.1:1502\n[module.a]\naddress = 127.0.5.96\n"
                      "modbus_unit = 2\n[modbus]\nlisten = 0.0.0.0:1502\n")
        << 1
        << QStringList{QStringLiteral("zavd.conf:2: error: listen 127.0.5.1:1502 takes the port of "
                                      "the Modbus listener 0.0.0.0:1502")}
        << 0;
    // With the row after it this marks the other side of the rule: the same address with another
    // port, or the same port on another specific address, can be bound side by side.
    QTest::newRow("scrape on the port after")
        << unit2 + "[prometheus]\nlisten = 127.0.5.1:1503\n"
        << 0 << QStringList{QStringLiteral("zavd.conf: ok, 1 modules")} << 0;
    QTest::newRow("scrape on another address")
        << unit2 + "[prometheus]\nlisten = 127.0.5.2:1502\n"
        << 0 << QStringList{QStringLiteral("zavd.conf: ok, 1 modules")} << 0;
    QTest::newRow("console on the Modbus port")
        << unit2 + "[web]\nlisten = 127.0.5.1:1502\n"
        << 1
        << QStringList{QStringLiteral("zavd.conf:7: error: listen 127.0.5.1:1502 takes the port of "
                                      "the Modbus listener 127.0.5.1:1502")}
        << 0;
    QTest::newRow("console on every address, on the scrape port")
        << QByteArray("[module.a]\naddress = 127.0.5.96\n[prometheus]\nlisten = 127.0.5.1:9100\n"
                      "[web]\nlisten = 0.0.0.0:9100\n")
        << 1
        << QStringList{QStringLiteral("zavd.conf:6: error: listen 0.0.0.0:9100 is the "
                                      "[prometheus] listen address")}
        << 0;
    QTest::newRow("console address without a port")
        << QByteArray("[module.a]\naddress = 127.0.5.96\n[web]\nlisten = 127.0.5.1\n") << 1
        << QStringList{QStringLiteral("zavd.conf:4: error: listen: listen address \"127.0.5.1\": "
                                      "expected host:port with an IPv4 host, such as "
                                      "127.0.0.1:9713")}
        << 0;
    QTest::newRow("console beside the others")
        << unit2 + "[prometheus]\nlisten = 127.0.5.1:1503\n[web]\n"
        << 0 << QStringList{QStringLiteral("zavd.conf: ok, 1 modules")} << 0;
    QTest::newRow("broker left out")
        << QByteArray("[module.a]\naddress = 127.0.5.96\n[mqtt]\nport = 1883\n") << 1
        << QStringList{QStringLiteral("zavd.conf:3: error: [mqtt] has no host")} << 0;
}

void TestServiceConfig::checkCommand() {
    QFETCH(QByteArray, text);
    QFETCH(int, exitCode);
    QFETCH(QStringList, expected);
    QFETCH(int, fileLimit);
    write(text);
    QProcess zavd;
    // Running in the folder lets the file be named by its bare name, and the messages then begin
    // with "zavd.conf" instead of a temporary path, so the rows can hold them word for word.
    zavd.setWorkingDirectory(dir_->path());
    const QString program = qEnvironmentVariable("ZAV_BUILD_DIR") + QStringLiteral("/zavd");
    const QStringList arguments{QStringLiteral("--config"), QStringLiteral("zavd.conf"),
                                QStringLiteral("--check")};
    if (fileLimit == 0) {
        zavd.start(program, arguments);
    } else {
        const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
        if (prlimit.isEmpty())
            return missingTool("needs prlimit (util-linux)");
        // One number on both sides of the colon sets the soft and the hard limit, so the process
        // cannot raise its limit past it. prlimit then runs the program in its own place, so the
        // output and exit code read below are zavd's.
        zavd.start(prlimit, QStringList{QStringLiteral("--nofile=%1:%1").arg(fileLimit), program} +
                                arguments);
    }
    QVERIFY(zavd.waitForFinished(10000));
    // A crashed process has no meaningful exit code, so the kind of exit is checked before the
    // code is compared.
    QCOMPARE(zavd.exitStatus(), QProcess::NormalExit);
    const QStringList lines =
        QString::fromUtf8(zavd.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, expected);
    QCOMPARE(zavd.exitCode(), exitCode);
}

void TestServiceConfig::webFiles_data() {
    QTest::addColumn<QByteArray>("web"); // the [web] keys; @ is the test's folder
    QTest::addColumn<QByteArray>("users");
    QTest::addColumn<int>("line"); // of the problem in zavd.conf, 0: none
    QTest::addColumn<QString>("words");

    // mkpasswd -m yescrypt secret-word
    const QByteArray good =
        "admin:$y$j9T$uwTDsFiaApPbBfwzr6mtw.$2CW08h9PAZub3qmBeZ72NCgeoajXW2HcnnU"
        "60nGr/r8\n";
    const QByteArray users = "users_file = @/users\n";
    QTest::newRow("users, comments and blank lines")
        << users << "# the site's\n\n" + good << 0 << QString();
    QTest::newRow("users file missing")
        << QByteArray("users_file = @/none\n") << good << 4 << "users_file: cannot read";
    QTest::newRow("a legacy hash, its line")
        << users << good + "# md5\nold:$1$abcdefgh$mzswo1dQAnhU66ARk1Ljd/\n"
        << 4 << "line 3: user \"old\": a legacy hash";
    QTest::newRow("a locked account's star") << users << good + "gone:*\n"
                                             << 4 << "line 2: user \"gone\": not a password hash";
    QTest::newRow("no colon") << users << QByteArray("admin\n") << 4 << "line 1: not \"user:hash\"";
    QTest::newRow("user twice") << users << good + good << 4
                                << "line 2: user \"admin\" given twice";
    QTest::newRow("public_read") << QByteArray("public_read = true\n") << QByteArray() << 0
                                 << QString();
    QTest::newRow("public_read not a flag")
        << QByteArray("public_read = maybe\n") << QByteArray() << 4 << "is not true or false";
    QTest::newRow("tls") << QByteArray("tls_cert = @/a.crt\ntls_key = @/a.key\n") << QByteArray()
                         << 0 << QString();
    QTest::newRow("tls_cert without tls_key")
        << QByteArray("tls_cert = @/a.crt\n") << QByteArray() << 4 << "tls_cert without tls_key";
    QTest::newRow("tls_key without tls_cert")
        << QByteArray("tls_key = @/a.key\n") << QByteArray() << 4 << "tls_key without tls_cert";
    // Both files are valid by themselves; only together do they fail. The error goes to the key's
    // line, 5, not to the certificate's.
    QTest::newRow("key of another certificate")
        << QByteArray("tls_cert = @/a.crt\ntls_key = @/b.key\n") << QByteArray() << 5
        << "is not the one of the certificate";
    // The users file serves as a readable file without a certificate, which is why this row
    // supplies one. The row after it does the same for the key by pointing tls_key at the
    // certificate.
    QTest::newRow("certificate that is no PEM")
        << QByteArray("tls_cert = @/users\ntls_key = @/a.key\n") << good << 4
        << "holds no PEM certificate";
    QTest::newRow("key that is no PEM")
        << QByteArray("tls_cert = @/a.crt\ntls_key = @/a.crt\n") << QByteArray() << 5
        << "holds no unencrypted PEM private key";
    QTest::newRow("certificate missing") << QByteArray("tls_cert = @/no.crt\ntls_key = @/a.key\n")
                                         << QByteArray() << 4 << "cannot read";
}

void TestServiceConfig::webFiles() {
    QFETCH(QByteArray, web);
    QFETCH(QByteArray, users);
    QFETCH(int, line);
    QFETCH(QString, words);
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        return missingTool("needs openssl");
    // Two throw-away pairs: a.crt with a.key, and b.key of another.
    for (const char* name : {"a", "b"}) {
        // Made anew for each row, since init() has replaced the folder. -nodes leaves the key
        // without a passphrase, as only an unencrypted key is accepted, and the P-256 curve keeps
        // generating it quick.
        QProcess openssl;
        openssl.setWorkingDirectory(dir_->path());
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-keyout",
                       QString::fromLatin1(name) + ".key", "-out",
                       QString::fromLatin1(name) + ".crt"});
        QVERIFY(openssl.waitForFinished(30000));
        QCOMPARE(openssl.exitCode(), 0);
    }
    // Written only where the row has content, so rows about public_read or TLS alone run with no
    // users file in the folder.
    if (!users.isEmpty())
        write(users, QStringLiteral("users"));
    // Puts the real folder in place of each @, in this row's own copy of the keys. It has to
    // happen before the text is joined and written.
    web.replace('@', dir_->path().toUtf8());
    const ConfigLoad load =
        loadConfig(write("[module.a]\naddress = 127.0.5.91\n[web]\n" + web), noSystemd());
    const QString lines = problemLines(load);
    QCOMPARE(load.ok(), line == 0);
    if (line == 0) {
        const WebAccess& a = load.config.webAccess;
        // Compares two yes-or-no answers, so it works in both directions: a path must be set when
        // its key is given and unset when it is not.
        QVERIFY(web.contains("users_file") == !a.usersFile.isEmpty());
        QVERIFY(web.contains("tls_cert") == !a.tlsCert.isEmpty());
        QCOMPARE(a.publicRead, web.contains("public_read = true"));
        return;
    }
    const QStringList report = load.report(QStringLiteral("f"));
    // Requires the level error in the prefix, in step with the check of ok() above: each row with
    // a line number expects the file to be refused.
    const bool found = std::any_of(report.begin(), report.end(), [&](const QString& l) {
        return l.startsWith(QStringLiteral("f:%1: error: ").arg(line)) && l.contains(words);
    });
    QVERIFY2(found, qPrintable(lines));
}

// Runs the tests with a QCoreApplication, so no display is needed, though QProcess has the
// application object it expects. The moc output is included below because the Q_OBJECT class is
// declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestServiceConfig)
#include "test_service_config.moc"
