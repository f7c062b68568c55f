/*
 * Feeds texts to logtext::escaped and compares each result with the exact text expected in the
 * log. NUL, tab, CR and LF get short forms such as \t, while the other control characters become
 * \x and two hex digits. A backslash is doubled only where it would otherwise seem to begin such
 * an escape, so ordinary paths stay readable.
 */
#include "core/LogText.h"

#include <QTest>

class TestLogText : public QObject {
    Q_OBJECT
private slots:
    void escaped_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("plain") << "RX : SWT10121"
                               << "RX : SWT10121";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("umlaut and sign kept")
            << QString::fromUtf8("Kühlraum 1 °C") << QString::fromUtf8("Kühlraum 1 °C");
        QTest::newRow("Windows path kept") << R"(C:\ProgramData\ZAV\history)"
                                           << R"(C:\ProgramData\ZAV\history)";
        QTest::newRow("trailing backslash kept") << R"(dir\)"
                                                 << R"(dir\)";
        // Only the NUL changes, into the two characters \0; the <0> after it is printable and
        // stays.
        QTest::newRow("NUL and a forged priority")
            << QStringLiteral("NAK") + QChar(0) + QStringLiteral("<0>zavd: INJECTED")
            << R"(NAK\0<0>zavd: INJECTED)";
        QTest::newRow("tab") << "a\tb"
                             << R"(a\tb)";
        QTest::newRow("CR LF") << "SWT2\r\n"
                               << R"(SWT2\r\n)";
        // The input is ESC followed by [2J: the hex escape in the literal ends at the bracket,
        // which is no hex digit.
        QTest::newRow("ESC sequence") << "\x1b[2J"
                                      << R"(\x1b[2J)";
        QTest::newRow("other C0") << QString(QChar(0x01)) + QChar(0x1f) << R"(\x01\x1f)";
        QTest::newRow("DEL") << "a\x7f"
                             << R"(a\x7f)";
        QTest::newRow("C1 CSI and NEL") << QString(QChar(0x9b)) + QChar(0x85) << R"(\x9b\x85)";
        QTest::newRow("first past C1 kept") << QString(QChar(0xa0)) << QString(QChar(0xa0));
        // A backslash that would read as an escape is doubled: the log stays unambiguous.
        QTest::newRow("backslash before 0") << R"(\0)"
                                            << R"(\\0)";
        QTest::newRow("backslash before x") << R"(\x1b)"
                                            << R"(\\x1b)";
        QTest::newRow("backslash before t r n") << R"(\t\r\n)"
                                                << R"(\\t\\r\\n)";
        // The first backslash stands before another one and is doubled, the second stands before b
        // and stays, so two become three.
        QTest::newRow("two backslashes") << R"(a\\b)"
                                         << R"(a\\\b)";
        // The backslash is doubled because the NUL's own escape follows it: two backslashes, then
        // \0.
        QTest::newRow("backslash before a control") << QStringLiteral("\\") + QChar(0) << R"(\\\0)";
    }
    void escaped() {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        const QString out = logtext::escaped(text);
        QCOMPARE(out, logged);
        // Holds for each row whatever its expected text says: nothing from C0, DEL or C1 (0x7f to
        // 0x9f) may be left.
        for (const QChar c : out)
            QVERIFY2(c.unicode() >= 0x20 && (c.unicode() < 0x7f || c.unicode() > 0x9f),
                     qPrintable(out));
    }
};

QTEST_APPLESS_MAIN(TestLogText)
#include "test_logtext.moc"
