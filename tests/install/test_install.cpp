// The install: `cmake --install` of the built tree into temporary prefixes, the layout
// it leaves, and the installed program started through its link in bin.
#include "support/EventLogTexts.h"
#include "support/SettingsSeed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <array>
#include <csignal>
#include <optional>
#include <unistd.h>

namespace {
// A loopback address, so the module lies on this machine. The seeded settings and the expected log
// line both use it and must agree.
constexpr auto ModuleAddress = "127.0.0.170";

QString buildDir() {
    return qEnvironmentVariable("ZAV_BUILD_DIR");
}

// Runs cmake --install; on failure the reason, else nothing.
std::optional<QString> install(const QString& prefix, const QString& destdir = {}) {
    QProcess cmake;
    // A DESTDIR inherited from the caller would silently move a plain install somewhere else, so
    // it is removed unless a staged install is asked for.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (destdir.isEmpty())
        env.remove(QStringLiteral("DESTDIR"));
    else
        env.insert(QStringLiteral("DESTDIR"), destdir);
    cmake.setProcessEnvironment(env);
    // Puts cmake's error output into the same stream, so the reason returned on failure contains
    // it.
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    // The arguments go to cmake as a list without a shell, so blanks, quotes and dollar signs in
    // the prefix arrive unchanged.
    cmake.start(qEnvironmentVariable("ZAV_CMAKE", QStringLiteral("cmake")),
                {QStringLiteral("--install"), buildDir(), QStringLiteral("--prefix"), prefix});
    // waitForFinished is also false when cmake could not be started or ran over a minute. The exit
    // code means something only after a normal exit, so that is tested first.
    if (!cmake.waitForFinished(60000) || cmake.exitStatus() != QProcess::NormalExit ||
        cmake.exitCode() != 0)
        return QStringLiteral("cmake --install failed: ") + QString::fromLocal8Bit(cmake.readAll());
    return std::nullopt;
}

// The arguments of an Exec value, read back by the Desktop Entry rules: first the
// string escapes of the file format, then double quotes with \" \` \$ \\ inside, and
// %% for a literal %.
QStringList execArguments(const QString& value) {
    // What the rules forbid reads back as one argument naming the fault, so a
    // comparison with the expected path fails and shows why.
    const auto invalid = [](const QString& why) { return QStringList{"invalid Exec: " + why}; };
    // First pass, over the whole value and blind to quotes: two backslashes before a dollar sign
    // become one, which the second pass then reads inside quotes as a plain dollar sign.
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\') {
            unescaped += value[i];
            continue;
        }
        // A backslash at the very end gives a null character here, which is not in the list and so
        // is refused.
        const QChar next = i + 1 < value.size() ? value[i + 1] : QChar();
        if (!QStringLiteral("sntr\\").contains(next))
            return invalid(QStringLiteral("string escape \\") + next);
        // Steps over the escaped character, so the second of two backslashes does not start
        // another escape.
        ++i;
        unescaped += next == u's'   ? QChar(u' ')
                     : next == u'n' ? QChar(u'\n')
                     : next == u't' ? QChar(u'\t')
                     : next == u'r' ? QChar(u'\r')
                                    : next;
    }
    // These may stand only inside quotes. The blank is absent because it separates arguments and
    // is handled before this list is consulted.
    const QString reserved = QStringLiteral("\t\n\"'\\><~|&;$*?#()`");
    QStringList arguments;
    QString current;
    bool quoted = false;
    // Kept apart from `current` being empty, so that a pair of quotes with nothing inside still
    // counts as an argument while a gap between blanks does not.
    bool inArgument = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        const QChar next = i + 1 < unescaped.size() ? unescaped[i + 1] : QChar();
        // Tested before the quotes, so the rule holds inside and outside them: 100%% reads back as
        // 100%, and a single percent sign with a letter is refused.
        if (c == u'%') {
            if (next != u'%')
                return invalid(QStringLiteral("field code"));
            current += c;
            ++i;
            inArgument = true;
        } else if (c == u'"') {
            // A quote only switches the state and does not end the argument: a"b c"d reads back as
            // the one argument ab cd.
            quoted = !quoted;
            inArgument = true;
        } else if (quoted) {
            if (c == u'\\') {
                if (!QStringLiteral("\"`$\\").contains(next))
                    return invalid(QStringLiteral("backslash before ") + next);
                current += next;
                ++i;
            } else if (c == u'`' || c == u'$') {
                return invalid(QStringLiteral("unescaped ") + c + QStringLiteral(" in quotes"));
            } else {
                current += c;
            }
        } else if (c == u' ') {
            // Several blanks in a row add no empty arguments, as the flag is already cleared after
            // the first.
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else if (reserved.contains(c)) {
            return invalid(QStringLiteral("unquoted ") + c);
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted)
        return invalid(QStringLiteral("open quote"));
    // The last argument has no blank after it to store it.
    if (inArgument)
        arguments << current;
    return arguments;
}

// The key=value lines of the desktop entry's main group.
QMap<QString, QString> desktopEntry(const QString& path) {
    QFile file(path);
    QMap<QString, QString> keys;
    // An unreadable file gives an empty map, so the callers' comparisons fail on the missing
    // values.
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    bool inMainGroup = false;
    for (const QString& line : lines) {
        // Any other group header switches collecting off, so a Name or Exec in a later group
        // cannot replace the main one. Values are cut at the first equals sign only and keep their
        // escapes, which execArguments undoes.
        if (line.startsWith(u'['))
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
        else if (inMainGroup && line.contains(u'='))
            keys.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    }
    return keys;
}

// What a symbolic link holds, as written.
QString linkText(const QString& path) {
    std::array<char, 4096> buffer{};
    const ssize_t length =
        ::readlink(QFile::encodeName(path).constData(), buffer.data(), buffer.size() - 1);
    // readlink adds no terminating zero, so the returned length marks the end of the text. A path
    // that is no link gives an empty string.
    return length < 0 ? QString() : QFile::decodeName(QByteArray(buffer.data(), length));
}

// A missing file reads as empty, the same as a file without content, so layout checks that the
// installed icon exists before it compares.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void layout_data();
    void layout();
    void stagedInstallNamesTheFinalPlaces();
    void programWritesItsLogInItsOwnFolder();

private:
    // Shared by the tests, each of which installs into folders of its own below it; removed
    // together with the test object.
    QTemporaryDir dir_;
};

void TestInstall::initTestCase() {
    QVERIFY(dir_.isValid());
    // A failure in initTestCase keeps the other tests from running, so a wrong build folder is
    // reported once, with its cause.
    QVERIFY2(QFileInfo(QDir(buildDir()).filePath(QStringLiteral("cmake_install.cmake"))).exists(),
             "ZAV_BUILD_DIR holds no configured build");
}

void TestInstall::layout_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << QStringLiteral("plain");
    // The desktop entry has to quote and escape these; cmake itself takes them.
    QTest::newRow("blanks") << QStringLiteral("with blanks");
    // Inside quotes the double quote, dollar sign and backtick each need a backslash, and the
    // percent sign must be doubled.
    QTest::newRow("shell characters") << QStringLiteral("q \"u\" $HOME `x` 100% (a);b");
}

void TestInstall::layout() {
    QFETCH(QString, folder);
    const QString prefix = QDir(dir_.path()).filePath(folder);
    const auto failure = install(prefix);
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
    const QDir root(prefix);

    for (const QString& program : {QStringLiteral("zav"), QStringLiteral("zav-sim")}) {
        const QFileInfo real(root.filePath(QStringLiteral("lib/zav/") + program));
        // isFile follows links and would accept one, so a link is ruled out separately.
        QVERIFY2(real.isFile() && !real.isSymLink() && real.isExecutable(),
                 qPrintable(real.filePath()));
        const QFileInfo link(root.filePath(QStringLiteral("bin/") + program));
        QVERIFY2(link.isSymLink(), qPrintable(link.filePath()));
        // Relative, so a staged or moved tree still resolves inside itself.
        QVERIFY2(!linkText(link.filePath()).startsWith(u'/'),
                 qPrintable(linkText(link.filePath())));
        // canonicalFilePath is empty for a path that does not resolve; the checks above make sure
        // that two empty paths cannot match here.
        QCOMPARE(link.canonicalFilePath(), real.canonicalFilePath());
    }

    // The trend window's program and the publishers' plugin lie beside the program,
    // where it looks for them.
    for (const char* companion : {"zav-trend", "zav-publish.so"}) {
        const QFileInfo file(root.filePath(QStringLiteral("lib/zav/") + QLatin1String(companion)));
        QVERIFY2(file.isFile() && !file.isSymLink(), qPrintable(file.filePath()));
    }
    // Only the trend program is started as a process; the plugin is loaded, so no execute
    // permission is asked of it.
    QVERIFY(QFileInfo(root.filePath(QStringLiteral("lib/zav/zav-trend"))).isExecutable());

    const QString icon = root.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/zav.svg"));
    QVERIFY2(QFileInfo::exists(icon), qPrintable(icon));
    QCOMPARE(fileBytes(icon),
             fileBytes(QDir(qEnvironmentVariable("ZAV_SOURCE_DIR")).filePath("icon/zav.svg")));

    const auto entry =
        desktopEntry(root.filePath(QStringLiteral("share/applications/zav.desktop")));
    QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("ZAV"));
    QCOMPARE(entry.value(QStringLiteral("Icon")), QStringLiteral("zav"));
    // Exec names the real program by its absolute path, not the link in bin. Comparing after
    // unquoting shows that the folder's odd characters survive both layers of escaping.
    QCOMPARE(execArguments(entry.value(QStringLiteral("Exec"))),
             QStringList{root.filePath(QStringLiteral("lib/zav/zav"))});

    // A second install over the first replaces the links instead of failing on them.
    const auto again = install(prefix);
    QVERIFY2(!again, qPrintable(again.value_or(QString())));
    QVERIFY(QFileInfo(root.filePath(QStringLiteral("bin/zav"))).isSymLink());
}

void TestInstall::stagedInstallNamesTheFinalPlaces() {
    const QString stage = QDir(dir_.path()).filePath(QStringLiteral("stage"));
    // cmake puts DESTDIR in front of the prefix, so the files land in stage/usr while the texts
    // written into them should name /usr.
    const auto failure = install(QStringLiteral("/usr"), stage);
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
    const QDir root(stage + QStringLiteral("/usr"));

    QVERIFY(QFileInfo(root.filePath(QStringLiteral("lib/zav/zav"))).isExecutable());
    // An absolute link to /usr/lib would leave the stage and not resolve to the staged program.
    QCOMPARE(QFileInfo(root.filePath(QStringLiteral("bin/zav"))).canonicalFilePath(),
             QFileInfo(root.filePath(QStringLiteral("lib/zav/zav"))).canonicalFilePath());
    const auto entry =
        desktopEntry(root.filePath(QStringLiteral("share/applications/zav.desktop")));
    QCOMPARE(execArguments(entry.value(QStringLiteral("Exec"))),
             QStringList{QStringLiteral("/usr/lib/zav/zav")});
}

// Started through bin/zav, the program takes lib/zav as its folder: Log.txt lands there.
void TestInstall::programWritesItsLogInItsOwnFolder() {
    // A private home for the started program, so it neither reads nor changes the settings of
    // whoever runs the test.
    const QDir home(QDir(dir_.path()).filePath(QStringLiteral("home")));
    QVERIFY(home.mkpath(QStringLiteral("config/ZAV")) && home.mkpath(QStringLiteral("runtime")));
    // The XDG rules want the runtime folder open to its owner alone.
    QVERIFY(QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner));
    // Must be in place before the program starts. The path matches the XDG_CONFIG_HOME set below.
    QVERIFY(seedSettingsFile(
        home.filePath(QStringLiteral("config/ZAV/ZAV.conf")),
        storedModule(QString::fromLatin1(ModuleAddress), QStringLiteral("Installiert"))));

    const QString prefix = QDir(dir_.path()).filePath(QStringLiteral("run prefix"));
    const auto failure = install(prefix);
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
    const QDir root(prefix);
    const QString log = root.filePath(QStringLiteral("lib/zav/Log.txt"));

    QProcess zav;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    // Lets the program run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    zav.setProcessEnvironment(env);
    zav.setProcessChannelMode(QProcess::ForwardedChannels);
    zav.start(root.filePath(QStringLiteral("bin/zav")), {});
    QVERIFY2(zav.waitForStarted(10000), qPrintable(zav.errorString()));

    // Spelled exactly as the program logs it; correcting the word here would make the search fail.
    const QString started = QStringLiteral("IP Adress: ") + QString::fromLatin1(ModuleAddress);
    // The result is only kept for now: failing at this point would leave the test before the
    // program has been asked to end.
    const bool logged =
        QTest::qWaitFor([&] { return eventLogTexts(log).contains(started); }, 15000);
    ::kill(static_cast<pid_t>(zav.processId()), SIGTERM);
    // SIGTERM gives the program a chance to close in order. If it takes over 10 s it is killed,
    // and `ended` stays false so the test still fails.
    const bool ended = zav.waitForFinished(10000);
    if (!ended)
        zav.kill();
    QVERIFY2(logged, qPrintable(QStringLiteral("no start lines in ") + log));
    QVERIFY(ended);
    // Dying from the signal itself would count as a crash, so a normal exit shows that the program
    // handled SIGTERM.
    QCOMPARE(zav.exitStatus(), QProcess::NormalExit);
    // last() needs at least one entry, which the check of `logged` above has shown.
    QCOMPARE(eventLogTexts(log).last(), QStringLiteral("ZAV Software closed"));
    // A log here would mean the program took the link's folder for its own.
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("bin/Log.txt"))));
}

// No GUI is needed in this process, as the program under test runs in its own.
QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
