/*
 * Checks on the real file system that autostart entries are written, replaced and deleted, with
 * the configuration folder moved to a temporary one. init points XDG_CONFIG_HOME at a new folder
 * before each test; the tests then call SetRunValue or DeleteRunValue and look at the files that
 * result. Reading back is a chain: entryLines loads the entry, execValue picks its Exec value, and
 * execArgument undoes both escaping layers, so that the path can be compared with the one that
 * went in.
 */
#include "core/Autostart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Undoes a desktop file's string escapes (\s \n \t \r \\).
QString unescapeStringValue(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        // Taking the partner along here keeps an escaped backslash from starting another escape:
        // the three characters \\n give a backslash and an n, not a line break.
        const QChar next = value[++i];
        if (next == u's')
            out += u' ';
        else if (next == u'n')
            out += u'\n';
        else if (next == u't')
            out += u'\t';
        else if (next == u'r')
            out += u'\r';
        else if (next == u'\\')
            out += u'\\';
        else
            out += u'\\', out += next; // not a string escape: left for the quoting
    }
    return out;
}

// Reads one quoted Exec argument back: the string escapes first, then the quoting
// ('\' before '"', '`', '$', '\'), then "%%". Empty when the value is not one quoted
// argument.
QString execArgument(const QString& execValue) {
    // For the path /opt/a"b/zav the file holds a\\"b; this step leaves a\"b, and the loop below
    // turns that into a"b.
    const QString quoted = unescapeStringValue(execValue);
    if (quoted.size() < 2 || !quoted.startsWith(u'"') || !quoted.endsWith(u'"'))
        return {};
    QString argument;
    for (qsizetype i = 1; i < quoted.size() - 1; ++i) {
        QChar c = quoted[i];
        if (c == u'"')
            return {}; // an unescaped quote would end the argument early
        if (c == u'\\') {
            c = quoted[++i];
            // After a backslash these four characters are legal. Anything else empties the result,
            // so a wrong escape can't pass as a nearly right path.
            if (c != u'"' && c != u'`' && c != u'$' && c != u'\\')
                return {};
        }
        argument += c;
    }
    return argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

// A file that can't be opened gives an empty list. SkipEmptyParts drops the empty rest after the
// last line break, but blank lines as well, so comparisons don't see them.
QStringList entryLines(const QString& valueName) {
    QFile file(autostartEntryPath(valueName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// A null string stands for no Exec line as well as for several, so a duplicated line fails the
// test that compares it. mid(5) cuts off the five characters of "Exec=".
QString execValue(const QString& valueName) {
    const QStringList exec = entryLines(valueName).filter(QRegularExpression("^Exec="));
    return exec.size() == 1 ? exec[0].mid(5) : QString();
}
} // namespace

class TestAutostart : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> config;

private slots:
    void init() {
        config = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config->path()));
    }

    void writesEntry() {
        // The new folder has no autostart subfolder yet, so SetRunValue must create it to succeed.
        QVERIFY(SetRunValue(QStringLiteral("zav"), QStringLiteral("/opt/zav/zav")));
        QCOMPARE(autostartEntryPath(QStringLiteral("zav")),
                 config->filePath(QStringLiteral("autostart/zav.desktop")));
        QCOMPARE(entryLines(QStringLiteral("zav")),
                 (QStringList{"[Desktop Entry]", "Type=Application", "Name=ZAV",
                              "Exec=\"/opt/zav/zav\""}));
    }

    void secondWriteReplacesFirst() {
        QVERIFY(SetRunValue(QStringLiteral("zav"), QStringLiteral("/opt/old/zav")));
        QVERIFY(SetRunValue(QStringLiteral("zav"), QStringLiteral("/opt/new/zav")));
        QCOMPARE(execArgument(execValue(QStringLiteral("zav"))), QStringLiteral("/opt/new/zav"));
        // Hidden files are listed too, so a temporary file left beside the entry would show up
        // even with a leading dot.
        QCOMPARE(QDir(config->filePath(QStringLiteral("autostart")))
                     .entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("zav.desktop")});
    }

    void deleteRemovesEntryOnce() {
        QVERIFY(SetRunValue(QStringLiteral("zav"), QStringLiteral("/opt/zav/zav")));
        QVERIFY(SetRunValue(QStringLiteral("other"), QStringLiteral("/opt/other")));
        QVERIFY(DeleteRunValue(QStringLiteral("zav")));
        QVERIFY(!QFile::exists(autostartEntryPath(QStringLiteral("zav"))));
        // Nothing left to delete: false, and other entries stay.
        QVERIFY(!DeleteRunValue(QStringLiteral("zav")));
        QVERIFY(QFile::exists(autostartEntryPath(QStringLiteral("other"))));
    }

    void deleteWithoutFolderIsFalse() {
        QVERIFY(!DeleteRunValue(QStringLiteral("zav")));
        // A failed delete must not create the folder as a side effect.
        QVERIFY(!QFile::exists(config->filePath(QStringLiteral("autostart"))));
    }

    void unwritableFolderIsFalse() {
        // A file where the folder should be: unwritable even for root.
        QFile blocker(config->filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!SetRunValue(QStringLiteral("zav"), QStringLiteral("/opt/zav/zav")));
    }

    // The raw line pins the escaping; reading it back by the rules must give the path.
    // Written out, a literal backslash takes four and a '$' two in the file.
    void execSurvivesAwkwardPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("rawExec");
        QTest::newRow("blanks") << "/home/anna/My Programs/zav"
                                << "\"/home/anna/My Programs/zav\"";
        QTest::newRow("double quote") << "/opt/a\"b/zav"
                                      << "\"/opt/a\\\\\"b/zav\"";
        QTest::newRow("dollar") << "/opt/$HOME/zav"
                                << "\"/opt/\\\\$HOME/zav\"";
        QTest::newRow("backtick") << "/opt/`id`/zav"
                                  << "\"/opt/\\\\`id\\\\`/zav\"";
        // One backslash grows to two for the quoting, and the string escape doubles both: four in
        // the file, eight in this literal.
        QTest::newRow("backslash") << "/opt/a\\b/zav"
                                   << "\"/opt/a\\\\\\\\b/zav\"";
        // A single percent sign starts a field code in an Exec line, so a literal one has to be
        // doubled.
        QTest::newRow("percent") << "/opt/100%/zav"
                                 << "\"/opt/100%%/zav\"";
        QTest::newRow("single quote, semicolon") << "/opt/it's; rm x/zav"
                                                 << "\"/opt/it's; rm x/zav\"";
        // A tab needs the string escape alone: the file holds one backslash and a t, and the
        // quoting layer sees a real tab.
        QTest::newRow("tab") << "/opt/a\tb/zav"
                             << "\"/opt/a\\tb/zav\"";
        QTest::newRow("umlaut") << "/opt/Gerät/zav"
                                << "\"/opt/Gerät/zav\"";
        QTest::newRow("all at once") << "/a b/$x\\y\"z`"
                                     << "\"/a b/\\\\$x\\\\\\\\y\\\\\"z\\\\`\"";
    }
    void execSurvivesAwkwardPaths() {
        QFETCH(QString, path);
        QFETCH(QString, rawExec);
        QVERIFY(SetRunValue(QStringLiteral("zav"), path));
        QCOMPARE(execValue(QStringLiteral("zav")), rawExec);
        QCOMPARE(execArgument(execValue(QStringLiteral("zav"))), path);
    }
};

QTEST_GUILESS_MAIN(TestAutostart)
#include "test_autostart.moc"
