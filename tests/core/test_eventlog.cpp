/*
 * Exercises the log on a real file: how a line is built and appended, what happens without a
 * usable path, and how trap turns a RuntimeError into log lines. The tests share one temporary
 * folder and one ModuleState, whose LogFilePath tells EventLog where to write. init therefore
 * restores that path and deletes the old file before each test, so that line counts start from
 * nothing.
 */
#include "core/EventLog.h"
#include "core/ModuleState.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestEventLog : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;
    ModuleState state;

    QByteArray fileBytes() const {
        // Opened without QIODevice::Text, so the bytes arrive untouched and the \r of each line
        // end stays visible to the tests. A missing file reads as empty.
        QFile f(state.LogFilePath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void init() {
        // Some tests clear or redirect the path, so it is set again before the remove.
        state.LogFilePath = dir.filePath(QStringLiteral("Log.txt"));
        QFile::remove(state.LogFilePath);
    }

    void lineFormat_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("text") << "ZAV Software started"
                              << QByteArray("30.03.2011   11:36:05   ZAV Software started\r\n");
        QTest::newRow("empty text ends in the gap")
            << "" << QByteArray("30.03.2011   11:36:05   \r\n");
        // The expected bytes are the UTF-8 form of ü, two bytes for one character.
        QTest::newRow("umlaut in the system encoding")
            << QString::fromUtf8("Optionsmenü")
            << QByteArray("30.03.2011   11:36:05   Optionsmen\xc3\xbc\r\n");
        // A module's reply in a line: its line end and a NUL must not break the file's line.
        QTest::newRow("control characters escaped")
            << QStringLiteral("New IP Adress: 10.0.0.1\r\n") + QChar(0) + QStringLiteral("\x1b[2J")
            << QByteArray(R"(30.03.2011   11:36:05   New IP Adress: 10.0.0.1\r\n\0\x1b[2J)"
                          "\r\n");
    }
    void lineFormat() {
        QFETCH(QString, text);
        QFETCH(QByteArray, line);
        QCOMPARE(
            EventLog::formatLine(QStringLiteral("30.03.2011"), QStringLiteral("11:36:05"), text),
            line);
    }

    void appendsOneClosedLinePerCall() {
        const EventLog log(state);
        log.WriteLog(QStringLiteral("first"));
        // Each line is on disk when WriteLog returns: nothing stays open.
        QVERIFY(fileBytes().endsWith("   first\r\n"));
        log.WriteLog(QStringLiteral("second"));
        // Splitting at \n leaves the \r on each line, and the last \n produces the empty third
        // item.
        const QList<QByteArray> lines = fileBytes().split('\n');
        QCOMPARE(lines.size(), 3); // two lines and the empty rest
        QVERIFY(lines[0].endsWith("   first\r"));
        QVERIFY(lines[1].endsWith("   second\r"));
        // date, three blanks, time with seconds, three blanks
        QVERIFY(QRegularExpression(QStringLiteral("^.+   \\d{1,2}:\\d{2}:\\d{2}   second\\r$"))
                    .match(QString::fromUtf8(lines[1]))
                    .hasMatch());
    }

    void noPathWritesNothing() {
        state.LogFilePath.clear();
        EventLog(state).WriteLog(QStringLiteral("lost"));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("Log.txt"))));
    }

    void unwritablePathIsIgnored() {
        state.LogFilePath = dir.filePath(QStringLiteral("missing-folder/Log.txt"));
        EventLog(state).WriteLog(QStringLiteral("lost")); // must neither throw nor crash
        QVERIFY(!QFile::exists(state.LogFilePath));
    }

    void trapWritesNameAndBracketLine() {
        const EventLog log(state);
        bool after = false;
        // The exception must not leave trap: it returns false, and the log gains the given name,
        // then the error's number and text.
        const bool completed = log.trap(QStringLiteral("Timer Sub"), [&] {
            throw RuntimeError::Overflow();
            after = true;
        });
        QVERIFY(!completed);
        QVERIFY(!after);
        const QList<QByteArray> lines = fileBytes().split('\n');
        QVERIFY(lines[0].endsWith("   Timer Sub\r"));
        QVERIFY(lines[1].endsWith("   [6] Overflow\r"));
        // A body that runs through gives true and adds no line, so the count below stays at the
        // two from the failure.
        QVERIFY(log.trap(QStringLiteral("Timer Sub"), [] {}));
        QCOMPARE(fileBytes().count('\n'), 2);
    }
};

QTEST_GUILESS_MAIN(TestEventLog)
#include "test_eventlog.moc"
