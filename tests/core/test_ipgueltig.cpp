/*
 * Drives the key handling of an address box through a fake text box, a recorder for message boxes
 * and a real log file. press hands a key to IPCheck, which filters it or, on Enter, checks the
 * text with one of three results: accepted and normalised, rejected with a beep and a message, or
 * stopped by a conversion error that lands in the log. The tests tell these apart by the traces
 * left in state, box, recorder and log, which init resets beforehand. ValidateIPText and
 * SplitIPOctets are also called directly.
 */
#include "core/EventLog.h"
#include "core/IPGueltig.h"
#include "core/ModuleState.h"
#include "core/RuntimeError.h"
#include "support/EventLogTexts.h"
#include "support/MsgBoxRecorder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
// Takes the place of a real text box and keeps what was done to it. The -1 values mean that select
// was not called, since a rejected empty text selects from 0 with length 0.
struct FakeBox : IPTextBox {
    QString content;
    int focusCalls = 0;
    int selStart = -1;
    int selLength = -1;
    bool failFocus = false;

    QString text() const override { return content; }
    void setText(const QString& text) override { content = text; }
    void setFocus() override {
        if (failFocus)
            throw RuntimeError::Overflow();
        ++focusCalls;
    }
    void select(int start, int length) override {
        selStart = start;
        selLength = length;
    }
};
} // namespace

class TestIPGueltig : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;
    ModuleState state;
    FakeBox box;
    std::unique_ptr<MsgBoxRecorder> boxes;

    QStringList logTexts() const { return eventLogTexts(state.LogFilePath); }
    // Returns the key as IPCheck leaves it: 0 when it was swallowed, 46 when a comma (44) was
    // replaced by a dot.
    qint16 press(qint16 key) {
        IPCheck(state, EventLog(state), box, key);
        return key;
    }

private slots:
    void init() {
        state = ModuleState{};
        state.LogFilePath = dir.filePath(QStringLiteral("Log.txt"));
        QFile::remove(state.LogFilePath);
        // A marker address that no test enters, so an unwanted change of AcceptedIP is noticed.
        state.AcceptedIP = QStringLiteral("127.0.0.9");
        box = FakeBox{};
        boxes = std::make_unique<MsgBoxRecorder>();
    }
    // make_unique in init builds the next recorder before the assignment drops an old one;
    // releasing it here keeps two from existing at once.
    void cleanup() { boxes.reset(); }

    void keyFilter_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("passed");
        QTest::newRow("0") << int('0') << int('0');
        QTest::newRow("9") << int('9') << int('9');
        QTest::newRow("dot") << 46 << 46;
        QTest::newRow("comma becomes dot") << 44 << 46;
        QTest::newRow("backspace") << 8 << 8;
        QTest::newRow("letter a") << int('a') << 0;
        QTest::newRow("paste (22)") << 22 << 0;
        QTest::newRow("blank") << 32 << 0;
        // 47 and 58 are the neighbours of the digit codes 48 to 57 and catch a bound that is off
        // by one.
        QTest::newRow("slash, below 0") << 47 << 0;
        QTest::newRow("colon, above 9") << 58 << 0;
        QTest::newRow("minus") << 45 << 0;
        QTest::newRow("umlaut") << 0xfc << 0;
    }
    void keyFilter() {
        QFETCH(int, key);
        QFETCH(int, passed);
        // This text would fail the check and set IPValid to 0, so finding both unchanged shows
        // that no check ran.
        box.content = QStringLiteral("9.1");
        state.IPValid = 1;
        QCOMPARE(int(press(qint16(key))), passed);
        // Only Enter runs the check.
        QCOMPARE(box.content, QStringLiteral("9.1"));
        QCOMPARE(state.IPValid, quint8(1));
        QCOMPARE(boxes->beeps, 0);
        QVERIFY(boxes->calls.isEmpty());
    }

    void enterAccepts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalised");
        QTest::newRow("15 characters") << "192.168.100.200"
                                       << "192.168.100.200";
        QTest::newRow("10.0.0.1") << "10.0.0.1"
                                  << "10.0.0.1";
        QTest::newRow("leading zeros") << "010.001.002.003"
                                       << "10.1.2.3";
        QTest::newRow("blanks and sign") << " 10.+1.2 .3"
                                         << "10.1.2.3";
        QTest::newRow("highest") << "255.255.255.255"
                                 << "255.255.255.255";
    }
    void enterAccepts() {
        QFETCH(QString, text);
        QFETCH(QString, normalised);
        box.content = text;
        QCOMPARE(press(13), qint16(0));
        QCOMPARE(state.IPValid, quint8(1));
        QCOMPARE(state.AcceptedIP, normalised);
        QCOMPARE(box.content, normalised);
        QCOMPARE(boxes->beeps, 0);
        QVERIFY(boxes->calls.isEmpty());
        QVERIFY(logTexts().isEmpty());
    }

    void enterRejects_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("16 characters") << "192.168.100.2001";
        // With its zeros dropped this would be the valid 10.1.2.3. Its 16 characters are rejected
        // all the same, so the length that counts is that of the text as typed.
        QTest::newRow("16 characters, valid once shortened") << "010.001.002.0003";
        // Converting the last part would raise a type mismatch; a plain rejection shows that the
        // length is tested before that.
        QTest::newRow("16 characters with letters") << "10.1.1.abcdefghi";
        QTest::newRow("first part 9") << "9.1.1.1";
        QTest::newRow("last part 0") << "10.1.1.0";
        QTest::newRow("second part 256") << "10.256.1.1";
        QTest::newRow("third part negative") << "10.1.-1.1";
        QTest::newRow("three parts") << "192.168.1";
        QTest::newRow("five parts") << "1.2.3.4.5";
        QTest::newRow("no dot") << "10";
        QTest::newRow("empty") << "";
        // The 5 is out of range and ends the check before x is converted, whereas 10.x.1.1 in
        // enterTrapped gets as far as the x and raises an error.
        QTest::newRow("letters after a part out of range") << "5.x.1.1";
    }
    void enterRejects() {
        QFETCH(QString, text);
        box.content = text;
        state.IPValid = 1;
        QCOMPARE(press(13), qint16(0));
        QCOMPARE(state.IPValid, quint8(0));
        QCOMPARE(state.AcceptedIP, QStringLiteral("127.0.0.9"));
        QCOMPARE(box.content, text);
        QCOMPARE(boxes->beeps, 1);
        QCOMPARE(boxes->calls.size(), 1);
        QCOMPARE(boxes->calls[0].text, QStringLiteral("Invalid IP-Adress input"));
        QCOMPARE(boxes->calls[0].title, QStringLiteral("ZAV"));
        QCOMPARE(boxes->calls[0].icon, MsgIcon::Critical);
        QCOMPARE(box.focusCalls, 1);
        QCOMPARE(box.selStart, 0);
        QCOMPARE(box.selLength, int(text.size()));
        QVERIFY(logTexts().isEmpty());
    }

    void enterTrapped_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("bracketLine");
        QTest::newRow("empty part") << "192.168..1"
                                    << "[13] Type mismatch";
        QTest::newRow("letters") << "10.x.1.1"
                                 << "[13] Type mismatch";
        // 1e10 reads as the number 10000000000, above the 32-bit limit of 2147483647, so it
        // overflows instead of being rejected as above 255.
        QTest::newRow("beyond 32 bits") << "1e10.1.1.1"
                                        << "[6] Overflow";
    }
    void enterTrapped() {
        QFETCH(QString, text);
        QFETCH(QString, bracketLine);
        box.content = text;
        // Both starting values are tried because a trapped check must leave IPValid as it was,
        // whether that was 0 or 1.
        for (const quint8 before : {quint8(0), quint8(1)}) {
            QFile::remove(state.LogFilePath);
            state.IPValid = before;
            QCOMPARE(press(13), qint16(0));
            QCOMPARE(state.IPValid, before);
            QCOMPARE(logTexts(), (QStringList{QStringLiteral("IP check Sub"), bracketLine}));
        }
        QCOMPARE(state.AcceptedIP, QStringLiteral("127.0.0.9"));
        QCOMPARE(box.content, text);
        QCOMPARE(boxes->beeps, 0);
        QVERIFY(boxes->calls.isEmpty());
        QCOMPARE(box.focusCalls, 0);
    }

    // Each step after the beep runs even when an earlier one fails.
    void rejectionStepsIgnoreErrors() {
        boxes->onBox = [](const MsgBoxCall&) { throw RuntimeError::TypeMismatch(); };
        box.failFocus = true;
        box.content = QStringLiteral("9.1.1.1");
        state.IPValid = 1;
        press(13);
        QCOMPARE(boxes->calls.size(), 1);
        QCOMPARE(box.selLength, 7);
        QCOMPARE(state.IPValid, quint8(0));
        QVERIFY(logTexts().isEmpty());
    }

    void validateWritesTextAndBox() {
        // The box starts with other text to show that ValidateIPText checks its argument and
        // writes the result to both places. On failure neither may change.
        box.content = QStringLiteral("unrelated");
        QString text = QStringLiteral("010.001.002.003");
        QVERIFY(ValidateIPText(text, box));
        QCOMPARE(text, QStringLiteral("10.1.2.3"));
        QCOMPARE(box.content, QStringLiteral("10.1.2.3"));

        text = QStringLiteral("010.001.002.000");
        box.content = QStringLiteral("unrelated");
        QVERIFY(!ValidateIPText(text, box));
        QCOMPARE(text, QStringLiteral("010.001.002.000"));
        QCOMPARE(box.content, QStringLiteral("unrelated"));
    }

    void splitOctets_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QList<int>>("octets");
        QTest::addColumn<int>("error"); // 0 none, else the error number
        QTest::newRow("four parts") << "192.168.100.200" << QList<int>{192, 168, 100, 200} << 0;
        QTest::newRow("fewer keep the rest") << "1.2" << QList<int>{1, 2, 9, 9} << 0;
        QTest::newRow("more are checked, not kept") << "1.2.3.4.5" << QList<int>{1, 2, 3, 4} << 0;
        QTest::newRow("empty text has no parts") << "" << QList<int>{9, 9, 9, 9} << 0;
        // Parts are stored as they are converted: 1, 2 and 3 are in place when 256 overflows a
        // byte, and the fourth slot keeps its 9.
        QTest::newRow("256 after three stored") << "1.2.3.256" << QList<int>{1, 2, 3, 9} << 6;
        // The fifth part has no slot, yet x still raises the mismatch, so parts past the fourth
        // are converted too.
        QTest::newRow("bad fifth part") << "1.2.3.4.x" << QList<int>{1, 2, 3, 4} << 13;
        QTest::newRow("bad sixth part, over a byte")
            << "1.2.3.4.5.300" << QList<int>{1, 2, 3, 4} << 6;
        QTest::newRow("empty part") << "1..3.4" << QList<int>{1, 9, 9, 9} << 13;
        QTest::newRow("negative") << "-1.2.3.4" << QList<int>{9, 9, 9, 9} << 6;
    }
    void splitOctets() {
        QFETCH(QString, address);
        QFETCH(QList<int>, octets);
        QFETCH(int, error);
        // A 9 left over afterwards marks a slot that was not written.
        state.IPOctets = {9, 9, 9, 9};
        int raised = 0;
        try {
            SplitIPOctets(state, address);
        } catch (const RuntimeError& e) {
            raised = e.number;
        }
        QCOMPARE(raised, error);
        QCOMPARE((QList<int>{state.IPOctets[0], state.IPOctets[1], state.IPOctets[2],
                             state.IPOctets[3]}),
                 octets);
    }
};

QTEST_GUILESS_MAIN(TestIPGueltig)
#include "test_ipgueltig.moc"
