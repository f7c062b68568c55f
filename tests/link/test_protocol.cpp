/*
 * Checks the request texts that the protocol functions build and the values they read back from
 * replies, with no socket or event loop involved. Except for the sensor options, each check is a
 * pair: a slot ending in _data fills a table, and Qt Test runs the slot of the same name without
 * the suffix once per row. The readers that can raise an error run inside errorOf, which turns the
 * exception into a number, so one table can hold good and bad replies side by side. Rows share no
 * state, so their order does not matter.
 */
#include "core/ModuleState.h"
#include "core/RuntimeError.h"
#include "link/Protocol.h"

#include <QTest>
#include <functional>

using namespace protocol;

namespace {
// The error number a reader raised, 0 when it returned.
int errorOf(const std::function<void()>& read) {
    // Only RuntimeError is turned into a number; an exception of another type passes through to
    // the test runner.
    try {
        read();
    } catch (const RuntimeError& error) {
        return error.number;
    }
    // Zero stands for success here, so an error whose own number was 0 could not be told from a
    // normal return.
    return 0;
}
} // namespace

// Request texts as the module expects them, restated here rather than imported, and
// the readers of reply fields.
class TestProtocol : public QObject {
    Q_OBJECT
private slots:
    // The value is padded with zeros to four digits behind a fixed eight-character start: 5 gives
    // SETWAR10 and 0005, twelve characters in all. The rows sit on both sides of each change in
    // digit count, where a padding mistake would show.
    void thresholdRequests_data() {
        QTest::addColumn<bool>("alarm");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("request");

        QTest::newRow("0") << false << 0 << "SETWAR100000";
        QTest::newRow("5") << false << 5 << "SETWAR100005";
        QTest::newRow("9") << false << 9 << "SETWAR100009";
        QTest::newRow("10") << false << 10 << "SETWAR100010";
        QTest::newRow("99") << false << 99 << "SETWAR100099";
        QTest::newRow("100") << false << 100 << "SETWAR100100";
        QTest::newRow("338") << false << 338 << "SETWAR100338";
        QTest::newRow("999") << false << 999 << "SETWAR100999";
        QTest::newRow("1000") << false << 1000 << "SETWAR101000";
        QTest::newRow("1003") << false << 1003 << "SETWAR101003";
        QTest::newRow("9999") << false << 9999 << "SETWAR109999";
        // Four digits is a minimum width, not a limit: the fifth digit is kept and the request
        // becomes one character longer.
        QTest::newRow("10000 grows to 13") << false << 10000 << "SETWAR1010000";
        // A negative value gets three zeros however many digits it has, the same as a value below
        // 10, so -20 becomes 000-20 and not 0-20.
        QTest::newRow("-1 behind the zeros") << false << -1 << "SETWAR10000-1";
        QTest::newRow("-20") << false << -20 << "SETWAR10000-20";
        QTest::newRow("-32768") << false << -32768 << "SETWAR10000-32768";
        QTest::newRow("alarm 9") << true << 9 << "SETALE100009";
        QTest::newRow("alarm 99") << true << 99 << "SETALE100099";
        QTest::newRow("alarm 999") << true << 999 << "SETALE100999";
        QTest::newRow("alarm 1000") << true << 1000 << "SETALE101000";
        QTest::newRow("alarm -5") << true << -5 << "SETALE10000-5";
    }
    void thresholdRequests() {
        QFETCH(bool, alarm);
        QFETCH(int, value);
        QFETCH(QString, request);
        // The column is an int but the function takes 16 bits, so a row outside -32768 to 32767
        // would be changed by the cast before it was tested.
        QCOMPARE(thresholdRequest(alarm ? Threshold::Alarm : Threshold::Warning, qint16(value)),
                 request);
    }

    // Unlike the thresholds, an octet is not padded to a width: two zeros always stand before its
    // plain decimal digits. Octet 9 as number 1 gives SETDIP1, 00, 9, and octet 192 gives SETDIP1,
    // 00, 192, so the length varies from ten to twelve characters.
    void octetRequests_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("octet");
        QTest::addColumn<QString>("request");

        QTest::newRow("0") << 1 << 0 << "SETDIP1000";
        QTest::newRow("9") << 1 << 9 << "SETDIP1009";
        QTest::newRow("10") << 2 << 10 << "SETDIP20010";
        QTest::newRow("99") << 2 << 99 << "SETDIP20099";
        QTest::newRow("100") << 3 << 100 << "SETDIP300100";
        QTest::newRow("192") << 1 << 192 << "SETDIP100192";
        QTest::newRow("255") << 4 << 255 << "SETDIP400255";
    }
    void octetRequests() {
        QFETCH(int, number);
        QFETCH(int, octet);
        QFETCH(QString, request);
        QCOMPARE(octetRequest(number, quint8(octet)), request);
    }

    void modes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");  // "" when the captions stay as they are
        QTest::addColumn<QString>("first"); // "" when nothing is sent

        QTest::newRow("none") << 0 << "---"
                              << "";
        QTest::newRow("standard") << 1 << "standard mode"
                                  << "GETSWT100000";
        QTest::newRow("read settings") << 2 << "read settings"
                                       << "GETSTP100000";
        QTest::newRow("write settings, option 2") << 3 << "write settings"
                                                  << "SETSTP100002";
        // Modes 3 and 4 share a caption, so only the request tells them apart; this one carries
        // the first of the four octets as number 1.
        QTest::newRow("IP change, octet 192") << 4 << "write settings"
                                              << "SETDIP100192";
        QTest::newRow("unknown") << 5 << ""
                                 << "";
    }
    void modes() {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QString, first);
        ModuleState state;
        // The option and the octets are set for every mode, so the rows for modes 1 and 2 also
        // show that these values do not leak into their requests.
        state.OperationMode = quint8(mode);
        state.SensorOption = 2;
        state.NewIPOctets = {192, 168, 100, 5};
        // An absent result becomes an empty QString, so this comparison cannot tell "no value"
        // from a value that is present but empty.
        QCOMPARE(modeText(state.OperationMode).value_or(QString()), text);
        QCOMPARE(firstRequest(state).value_or(QString()), first);
    }

    void sensorOptionRequests() {
        QStringList requests;
        for (quint8 option = 0; option <= 4; ++option)
            requests << sensorOptionRequest(option);
        // Comparing the whole list checks the five texts and their order at once; the option is
        // simply the last digit.
        QCOMPARE(requests, (QStringList{"SETSTP100000", "SETSTP100001", "SETSTP100002",
                                        "SETSTP100003", "SETSTP100004"}));
    }

    // A tag matches only at the very start of the reply and with the same case; whatever follows
    // it is ignored, and a reply shorter than the tag does not match.
    void tags_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("matches");

        QTest::newRow("channel") << "SWT10300"
                                 << "SWT1" << true;
        QTest::newRow("trailing CR LF") << "SWT10300\r\n"
                                        << "SWT1" << true;
        QTest::newRow("lower case") << "swt10300"
                                    << "SWT1" << false;
        QTest::newRow("blank before") << " SWT10300"
                                      << "SWT1" << false;
        QTest::newRow("tag later in the text") << "XSWT10300"
                                               << "SWT1" << false;
        QTest::newRow("other channel") << "SWT20300"
                                       << "SWT1" << false;
        QTest::newRow("too short") << "SWT"
                                   << "SWT1" << false;
        QTest::newRow("NAK with more") << "NAK!"
                                       << "NAK" << true;
        QTest::newRow("bye") << "BYEBYEBYE"
                             << "BYEBYEBYE" << true;
        QTest::newRow("bye cut short") << "BYEBYE"
                                       << "BYEBYEBYE" << false;
    }
    void tags() {
        QFETCH(QString, reply);
        QFETCH(QString, tag);
        QFETCH(bool, matches);
        // The view passed to hasTag does not own its characters, so the bytes need a named
        // variable that outlives the call.
        const QByteArray latin = tag.toLatin1();
        QCOMPARE(hasTag(reply, QLatin1StringView(latin)), matches);
    }

    // The field is the four characters behind a four-character tag, or fewer when the reply ends
    // early: SWT1-020 leaves -020, which reads as -20.
    void valueField_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("error");

        QTest::newRow("leading zeros") << "SWT10300" << 300 << 0;
        QTest::newRow("minus") << "SWT1-020" << -20 << 0;
        QTest::newRow("short reply") << "SWT1123" << 123 << 0;
        QTest::newRow("one digit") << "WAR17" << 7 << 0;
        QTest::newRow("largest field") << "SWT19999" << 9999 << 0;
        // Reading stops at the end of the field: 0300 is used and the second reply is ignored
        // without an error.
        QTest::newRow("two replies joined") << "SWT10300SWT20301" << 300 << 0;
        // What follows the digits inside the field: CR, LF and blanks are a line end
        // the module may send, anything else is garbage.
        QTest::newRow("SWT1 full, CR LF") << "SWT10300\r\n" << 300 << 0;
        // The field here is 123 and the CR; the LF already lies beyond it. Shorter numbers, as in
        // the next row, bring both characters into the field.
        QTest::newRow("SWT1 short, CR LF") << "SWT1123\r\n" << 123 << 0;
        QTest::newRow("SWT2 short, CR LF") << "SWT245\r\n" << 45 << 0;
        QTest::newRow("SWT3 short, LF alone") << "SWT3-7\n" << -7 << 0;
        QTest::newRow("SWT3 short, CR alone") << "SWT381\r" << 81 << 0;
        QTest::newRow("WAR1 full, CR LF") << "WAR10338\r\n" << 338 << 0;
        QTest::newRow("WAR1 short, CR LF") << "WAR17\r\n" << 7 << 0;
        QTest::newRow("ALE1 full, CR LF") << "ALE10500\r\n" << 500 << 0;
        QTest::newRow("ALE1 short, blank and CR") << "ALE1-20 \r\n" << -20 << 0;
        QTest::newRow("ADC4 full, CR LF") << "ADC41234\r\n" << 1234 << 0;
        QTest::newRow("ADC4 short, CR LF") << "ADC499\r\n" << 99 << 0;
        QTest::newRow("short, blanks") << "SWT112  " << 12 << 0;
        QTest::newRow("line end, then text beyond the field") << "SWT112\r\nXY" << 12 << 0;
        QTest::newRow("empty field") << "SWT1" << 0 << 13;
        QTest::newRow("letters") << "SWT1ab12" << 0 << 13;
        // Blanks are accepted only behind the digits, so one in front makes the whole field
        // invalid.
        QTest::newRow("blank inside") << "SWT1 123" << 0 << 13;
        QTest::newRow("plus sign") << "SWT1+123" << 0 << 13;
        QTest::newRow("minus alone") << "SWT1-" << 0 << 13;
        QTest::newRow("double minus") << "SWT1--12" << 0 << 13;
        QTest::newRow("decimal point") << "SWT11.50" << 0 << 13;
        QTest::newRow("letter after the digits") << "SWT112x4" << 0 << 13;
        // Once a line end or blank has been seen, no further digit may follow; the field must not
        // be read as 12 or as 124.
        QTest::newRow("digit after a CR") << "SWT112\r4" << 0 << 13;
        QTest::newRow("digit after a blank") << "SWT112 4" << 0 << 13;
        QTest::newRow("tab after the digits") << "SWT112\t" << 0 << 13;
        QTest::newRow("line end alone") << "SWT1\r\n" << 0 << 13;
        QTest::newRow("minus, then line end") << "SWT1-\r\n" << 0 << 13;
        QTest::newRow("blank before the digits") << "SWT1 12\r" << 0 << 13;
    }
    void valueField() {
        QFETCH(QString, reply);
        QFETCH(int, value);
        QFETCH(int, error);
        // When the reader raises, the assignment never happens and this 0 remains, which is why
        // each error row expects the value 0. The later reader tests rely on the same arrangement.
        qint16 read = 0;
        QCOMPARE(errorOf([&] { read = readValueField(reply); }), error);
        QCOMPARE(int(read), value);
    }

    // The field is four characters and cannot leave 16 bits; the reader itself must.
    void decimalRange_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("error");

        QTest::newRow("max") << "32767" << 32767 << 0;
        QTest::newRow("min") << "-32768" << -32768 << 0;
        QTest::newRow("above") << "32768" << 0 << 6;
        QTest::newRow("below") << "-32769" << 0 << 6;
        // This number exceeds even 64 bits, so it shows that the range check holds while digits
        // are still being gathered and that the result is error 6, not a wrapped value.
        QTest::newRow("far above") << "123456789012345678901" << 0 << 6;
        // The length of the text does not count, only its value: thirteen characters still read as
        // 12.
        QTest::newRow("leading zeros") << "0000000000012" << 12 << 0;
    }
    void decimalRange() {
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(int, error);
        qint16 read = 0;
        QCOMPARE(errorOf([&] { read = decimalToInt16(text); }), error);
        QCOMPARE(int(read), value);
    }

    void statusChars_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("error");

        // Positions count from 1, tag included: in SST1123 position 5 holds the first digit behind
        // SST1 and position 7 the last.
        QTest::newRow("channel 1") << "SST1123" << 5 << 1 << 0;
        QTest::newRow("channel 3") << "SST1123" << 7 << 3 << 0;
        QTest::newRow("other digit") << "SST1900" << 5 << 9 << 0;
        // The reply has six characters, so position 7 does not exist, and this reader treats that
        // as error 13.
        QTest::newRow("missing") << "SST112" << 7 << 0 << 13;
        QTest::newRow("letter") << "SST1x23" << 5 << 0 << 13;
        QTest::newRow("minus") << "SST1-23" << 5 << 0 << 13;
        QTest::newRow("blank") << "SST1 23" << 5 << 0 << 13;
    }
    void statusChars() {
        QFETCH(QString, reply);
        QFETCH(int, position);
        QFETCH(int, value);
        QFETCH(int, error);
        quint8 read = 0;
        QCOMPARE(errorOf([&] { read = readStatusChar(reply, position); }), error);
        QCOMPARE(int(read), value);
    }

    void paddedDigits_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("error");

        QTest::newRow("relay 1") << "REL1010" << 6 << 1 << 0;
        QTest::newRow("relay 2") << "REL1001" << 7 << 1 << 0;
        // A position past the end reads as 0 here, where readStatusChar raises an error; swapping
        // the two readers would change how short replies are handled.
        QTest::newRow("missing reads 0") << "REL1" << 6 << 0 << 0;
        QTest::newRow("option alone reads 0") << "STP1" << 5 << 0 << 0;
        QTest::newRow("option 4") << "STP14" << 5 << 4 << 0;
        QTest::newRow("other digit") << "REL1070" << 6 << 7 << 0;
        // Only a missing character is forgiven; one that is present but not a digit still raises
        // error 13.
        QTest::newRow("letter") << "REL10x0" << 6 << 0 << 13;
        QTest::newRow("minus") << "STP1-" << 5 << 0 << 13;
    }
    void paddedDigits() {
        QFETCH(QString, reply);
        QFETCH(int, position);
        QFETCH(int, value);
        QFETCH(int, error);
        quint8 read = 0;
        QCOMPARE(errorOf([&] { read = readPaddedDigit(reply, position); }), error);
        QCOMPARE(int(read), value);
    }
};

// This main creates no application object, which suffices while the tests call plain functions; a
// test that needs an event loop would need another of Qt's main macros.
QTEST_APPLESS_MAIN(TestProtocol)
#include "test_protocol.moc"
