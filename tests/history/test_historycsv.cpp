/*
 * Checks the text of the history files from both sides: csvLine turns snapshots into lines that
 * must match byte for byte, and the same lines go back through parseRecord or parseRow and are
 * compared with sampleOf of the snapshot. Smaller tests take the field and time conversions by
 * themselves, and others feed damaged or foreign records that must be refused. csvLine ends its
 * line with a line feed while the parser is given the record without it, so withoutLineEnd stands
 * between the two. The expected texts share one fixed instant and the module address and alias
 * that okSnapshot supplies.
 */
#include "Snapshots.h"
#include "history/HistoryCsv.h"
#include "history/HistoryParse.h"
#include "history/HistorySample.h"
#include "history/HistoryTime.h"

#include <QTest>

// QTest::addColumn and QFETCH handle Snapshot as a Qt meta type. The macro has to stay at global
// scope and ahead of the first use as a column.
Q_DECLARE_METATYPE(Snapshot)

namespace {
// The instant of at20December as the file shows it: Berlin is one hour ahead of UTC in December,
// hence +01:00. Change both literals together, or the expected lines no longer match.
const char* const Time = "2026-12-20T14:03:07.412+01:00";

Snapshot at20December(quint8 option, std::array<qint16, 3> dev, std::array<quint8, 3> status,
                      bool warning, bool alarm, Snapshot::Link link = Snapshot::Link::Ok) {
    Snapshot s = okSnapshot(berlinTime("2026-12-20T14:03:07.412"));
    s.sensorOption = option;
    s.deviceValue = dev;
    s.sensorStatus = status;
    s.warningRelay = warning;
    s.alarmRelay = alarm;
    s.link = link;
    return s;
}

// Takes off one line feed at most, and just at the end: breaks inside a quoted alias are data and
// must reach the parser.
QByteArray withoutLineEnd(QByteArray line) {
    if (line.endsWith('\n'))
        line.chop(1);
    return line;
}
} // namespace

class TestHistoryCsv : public QObject {
    Q_OBJECT
private slots:
    void header() {
        // The names and their order are spelled out again so that a changed column fails here. The
        // constant holds no line end.
        QCOMPARE(QByteArray(history::HeaderLine),
                 QByteArray("time,module_ip,alias,sensor_option,ch1_dev,ch2_dev,ch3_dev,ch1_c,"
                            "ch2_c,ch3_c,ch1_status,ch2_status,ch3_status,relay_warning,"
                            "relay_alarm,link"));
    }

    // Option x status x relays x link: the exact line, and the sample read back from it.
    void lines_data() {
        QTest::addColumn<Snapshot>("snapshot");
        QTest::addColumn<QByteArray>("line");
        const QByteArray t = QByteArray(Time) + ",127.0.0.1,ZAV 1,";
        // Degrees follow a straight line over the device value: 0 gives -12.00 and 300 gives
        // 69.68, about 0.272 a step. So 118 comes to 0.272 x 118 - 12 = 20.1, and -100 to -39.2.
        QTest::newRow("PT100 x3, all ok, relays off")
            << at20December(0, {300, 118, -100}, {1, 1, 1}, false, false)
            << t + "0,300,118,-100,69.68,20.13,-39.23,1,1,1,0,0,ok\n";
        // Option 1 yields degrees for channels 1 and 2. Channel 3 still shows its raw 999 and its
        // status, and its empty degrees field keeps the later columns in place.
        QTest::newRow("PT100 x2: channel 3 as reported, no degrees; warning on")
            << at20December(1, {300, 301, 999}, {1, 2, 3}, true, false)
            << t + "1,300,301,999,69.68,69.95,,1,2,3,1,0,ok\n";
        // Status 3 does not suppress the degrees, and a device value of 0 is a value like others:
        // it gives -12.00.
        QTest::newRow("PT100 x1, short circuit, alarm on")
            << at20December(2, {0, 44, 45}, {3, 1, 1}, false, true)
            << t + "2,0,44,45,-12.00,,,3,1,1,0,1,ok\n";
        QTest::newRow("PTC x3: codes, no degrees; both relays")
            << at20December(3, {800, 300, 800}, {1, 1, 2}, true, true)
            << t + "3,800,300,800,,,,1,1,2,1,1,ok\n";
        QTest::newRow("PTC x2") << at20December(4, {800, 300, 0}, {1, 1, 1}, false, false)
                                << t + "4,800,300,0,,,,1,1,1,0,0,ok\n";
        // An option outside 0 to 4 is written as it is, without degrees, and reads back. The
        // status digits pass through unjudged too.
        QTest::newRow("unknown option, odd status digits")
            << at20December(7, {1, 2, 3}, {0, 4, 9}, false, false)
            << t + "7,1,2,3,,,,0,4,9,0,0,ok\n";
        // The conversion does not clamp: both ends of the qint16 range come out on the same
        // straight line as ordinary values.
        QTest::newRow("int16 extremes")
            << at20December(0, {-32768, 32767, 1023}, {1, 1, 1}, false, false)
            << t + "0,-32768,32767,1023,-8933.32,8909.05,266.52,"
                   "1,1,1,0,0,ok\n";
        // The twelve columns from sensor_option to relay_alarm stay empty, although the snapshot
        // has values and both relays on. Their commas remain, so the record still has 16 fields.
        QTest::newRow("lost: no values")
            << at20December(0, {300, 118, -100}, {2, 2, 2}, true, true, Snapshot::Link::Lost)
            << t + ",,,,,,,,,,,,lost\n";
        QTest::newRow("paused: no values")
            << at20December(3, {800, 300, 800}, {1, 1, 1}, false, true, Snapshot::Link::Paused)
            << t + ",,,,,,,,,,,,paused\n";
    }
    void lines() {
        QFETCH(Snapshot, snapshot);
        QFETCH(QByteArray, line);
        QCOMPARE(history::csvLine(snapshot, berlin()), line);
        // The expected text equals the written one by now, so this reads what the writer made.
        // QVERIFY leaves the test if the result is empty, which makes the dereference after it
        // valid.
        const auto read = history::parseRecord(withoutLineEnd(line));
        QVERIFY(read);
        QVERIFY(*read == sampleOf(snapshot));
    }

    // "." as decimal point whatever the user's locale says.
    void degreesIgnoreTheLocale() {
        // Holds the current default locale. That default is process-wide and is put back before
        // the check, because a failing QVERIFY2 returns at once and would leave German set for the
        // tests that follow.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QByteArray line =
            history::csvLine(at20December(0, {301, 118, -100}, {1, 1, 1}, false, false), berlin());
        QLocale::setDefault(before);
        QVERIFY2(line.contains(",69.95,20.13,-39.23,"), line.constData());
    }

    void aliasQuoting_data() {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("plain") << QStringLiteral("ZAV 1") << QByteArray("ZAV 1");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("umlaut, UTF-8") << QStringLiteral("Kühlung") << QByteArray("Kühlung");
        QTest::newRow("semicolon stays bare") << QStringLiteral("a;b") << QByteArray("a;b");
        // A comma, a quote, a line feed or a carriage return puts the field in quotes, and quotes
        // inside it are doubled. A lone quote thus becomes four: two around the field and two for
        // itself.
        QTest::newRow("comma") << QStringLiteral("Halle 3, Ofen")
                               << QByteArray("\"Halle 3, Ofen\"");
        QTest::newRow("quote") << QStringLiteral("Ofen \"A\"") << QByteArray("\"Ofen \"\"A\"\"\"");
        QTest::newRow("line feed")
            << QStringLiteral("oben\nunten") << QByteArray("\"oben\nunten\"");
        QTest::newRow("carriage return") << QStringLiteral("a\rb") << QByteArray("\"a\rb\"");
        QTest::newRow("only a quote") << QStringLiteral("\"") << QByteArray("\"\"\"\"");
        // What a spreadsheet would run as a formula gets an apostrophe first; the
        // reader takes it off again.
        QTest::newRow("formula") << QStringLiteral("=1+2") << QByteArray("'=1+2");
        QTest::newRow("plus") << QStringLiteral("+49 30 1234") << QByteArray("'+49 30 1234");
        QTest::newRow("minus, a number as text") << QStringLiteral("-12.5") << QByteArray("'-12.5");
        QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QByteArray("'@SUM(A1)");
        QTest::newRow("tab first") << QStringLiteral("\tOfen") << QByteArray("'\tOfen");
        // Both rules apply, the apostrophe first: it joins the text that is then quoted, so it
        // stands inside the quotes.
        QTest::newRow("carriage return first")
            << QStringLiteral("\rOfen") << QByteArray("\"'\rOfen\"");
        QTest::newRow("formula with a comma and quotes")
            << QStringLiteral("=HYPERLINK(\"x\",1)") << QByteArray("\"'=HYPERLINK(\"\"x\"\",1)\"");
        // Apostrophes ahead of a formula character get one more, or the reader would take away the
        // user's own: '=1 is written ''=1 and read back as '=1. With no formula character behind
        // them, as in 'Ofen, none is added and none may be removed.
        QTest::newRow("guard already there is kept") << QStringLiteral("'=1") << QByteArray("''=1");
        QTest::newRow("apostrophe before plain text")
            << QStringLiteral("'Ofen") << QByteArray("'Ofen");
        QTest::newRow("only apostrophes") << QStringLiteral("''") << QByteArray("''");
        QTest::newRow("sign inside") << QStringLiteral("a=b-c") << QByteArray("a=b-c");
    }
    void aliasQuoting() {
        QFETCH(QString, alias);
        QFETCH(QByteArray, field);
        QCOMPARE(history::csvField(alias), field);
        Snapshot s = at20December(0, {300, 118, -100}, {1, 1, 1}, false, false);
        s.alias = alias;
        const QByteArray line = history::csvLine(s, berlin());
        QCOMPARE(line, QByteArray(Time) + ",127.0.0.1," + field +
                           ",0,300,118,-100,69.68,20.13,-39.23,1,1,1,0,0,ok\n");
        // The record still reads back, line breaks inside quotes and all.
        const auto read = history::parseRecord(withoutLineEnd(line));
        QVERIFY(read);
        QVERIFY(*read == sampleOf(s));
        // parseRow hands out the alias and address beside the sample, so this is the check that
        // quotes and apostrophe are really undone.
        const auto row = history::parseRow(withoutLineEnd(line));
        QVERIFY(row);
        QVERIFY(row->sample == sampleOf(s));
        QCOMPARE(row->alias, alias);
        QCOMPARE(row->moduleIP, s.moduleIP);
    }

    // The field holds at most what the options dialog takes, whole characters only.
    void overlongTextIsCut_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        const QString longest(history::MaxTextLength, u'x');
        QTest::newRow("longest") << longest << longest;
        QTest::newRow("one more") << longest + u'y' << longest;
        const QString pair = QStringLiteral("\U0001F321"); // two UTF-16 units
        // The limit counts UTF-16 units. With one unit of room left, a cut at the limit would keep
        // half of the pair, so the whole character goes and the text ends one unit short.
        QTest::newRow("pair across the limit") << QString(history::MaxTextLength - 1, u'x') + pair
                                               << QString(history::MaxTextLength - 1, u'x');
    }
    void overlongTextIsCut() {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        const QByteArray field = history::csvField(text);
        QCOMPARE(history::fieldText(field), kept);
        // An alias that takes at most half of the record bound leaves the other half for the
        // remaining columns.
        QVERIFY(field.size() <= history::MaxRecordBytes / 2);
    }

    // The hour the clocks go back shows twice, told apart by the offset; the texts read
    // back to the instant they were made from.
    void timeWithOffset_data() {
        QTest::addColumn<QString>("utc");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("winter") << "2026-12-20T13:03:07.412Z" << QByteArray("Europe/Berlin")
                                << QByteArray("2026-12-20T14:03:07.412+01:00");
        // One millisecond before the next row's instant. Local time jumps from 01:59:59.999 to
        // 03:00, and the offset from +01:00 to +02:00.
        QTest::newRow("before the spring change")
            << "2026-03-29T00:59:59.999Z" << QByteArray("Europe/Berlin")
            << QByteArray("2026-03-29T01:59:59.999+01:00");
        QTest::newRow("after the spring change")
            << "2026-03-29T01:00:00.000Z" << QByteArray("Europe/Berlin")
            << QByteArray("2026-03-29T03:00:00.000+02:00");
        // This row and the next are an hour apart in UTC but show the same local 02:30. Without
        // the offset the text could not be read back to one instant.
        QTest::newRow("02:30 the first time")
            << "2026-10-25T00:30:00.000Z" << QByteArray("Europe/Berlin")
            << QByteArray("2026-10-25T02:30:00.000+02:00");
        QTest::newRow("02:30 the second time")
            << "2026-10-25T01:30:00.000Z" << QByteArray("Europe/Berlin")
            << QByteArray("2026-10-25T02:30:00.000+01:00");
        // The sign covers the minutes as well: 13:03 less 3 h 30 min is 09:33.
        QTest::newRow("negative half-hour offset")
            << "2026-12-20T13:03:07.412Z" << QByteArray("America/St_Johns")
            << QByteArray("2026-12-20T09:33:07.412-03:30");
        // UTC is written as +00:00; a Z in its place is refused by the parser.
        QTest::newRow("UTC") << "2026-12-31T23:59:59.000Z" << QByteArray("UTC")
                             << QByteArray("2026-12-31T23:59:59.000+00:00");
    }
    void timeWithOffset() {
        QFETCH(QString, utc);
        QFETCH(QByteArray, zone);
        QFETCH(QByteArray, text);
        const QTimeZone tz(zone);
        QVERIFY(tz.isValid());
        const QDateTime instant = QDateTime::fromString(utc, Qt::ISODateWithMs);
        QVERIFY(instant.isValid());
        QCOMPARE(history::timeText(instant, tz), text);
        // Comparing optionals makes a refused text fail the test as a wrong instant does.
        QCOMPARE(history::parseTimeText(text), std::optional<qint64>(instant.toMSecsSinceEpoch()));
        // Whatever zone the snapshot's time comes in, the line is in the store's zone.
        Snapshot s = okSnapshot(instant.toTimeZone(berlin()));
        QVERIFY(history::csvLine(s, tz).startsWith(text + ','));
    }

    // Nothing but the store's own records reads as a sample.
    void notRecords_data() {
        QTest::addColumn<QByteArray>("record");
        const QByteArray t = QByteArray(Time) + ",127.0.0.1,ZAV 1,";
        // Followed by ok, this completes a good record. The rows built on it or on a copy of it
        // spoil one spot, so a refusal has one cause.
        const QByteArray values = "0,300,118,-100,69.68,20.13,-39.23,1,1,1,0,0,";
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("header") << QByteArray(history::HeaderLine);
        QTest::newRow("garbage") << QByteArray("\x01\xff garbage ,,,, \"");
        QTest::newRow("17 fields") << t + values + "ok,";
        QTest::newRow("15 fields") << t + "0,300,118,-100,69.68,20.13,-39.23,1,1,1,0,ok";
        QTest::newRow("link upper case") << t + values + "OK";
        QTest::newRow("link unknown") << t + values + "up";
        QTest::newRow("relay 2") << t + "0,300,118,-100,69.68,20.13,-39.23,1,1,1,2,0,ok";
        QTest::newRow("relay empty") << t + "0,300,118,-100,69.68,20.13,-39.23,1,1,1,,0,ok";
        // One past the largest qint16; status 256 below is likewise one past the largest quint8.
        // Such values must be refused, not wrapped.
        QTest::newRow("device value 32768")
            << t + "0,32768,118,-100,69.68,20.13,-39.23,1,1,1,0,0,ok";
        QTest::newRow("device value +1") << t + "0,+1,118,-100,69.68,20.13,-39.23,1,1,1,0,0,ok";
        // An empty value is refused because the link is ok; with the link lost the same gap is
        // normal.
        QTest::newRow("device value empty on ok")
            << t + "0,,118,-100,69.68,20.13,-39.23,1,1,1,0,0,ok";
        QTest::newRow("status 256") << t + "0,300,118,-100,69.68,20.13,-39.23,256,1,1,0,0,ok";
        QTest::newRow("option -1") << t + "-1,300,118,-100,69.68,20.13,-39.23,1,1,1,0,0,ok";
        QTest::newRow("degrees not a number") << t + "0,300,118,-100,69.68,x,-39.23,1,1,1,0,0,ok";
        QTest::newRow("degrees with a decimal comma")
            << t + "0,300,118,-100,69.68,20;13,-39.23,1,1,1,0,0,ok";
        QTest::newRow("quote inside a bare field")
            << QByteArray(Time) + ",127.0.0.1,ZA\"V,,,,,,,,,,,,,lost";
        QTest::newRow("quote never closed")
            << QByteArray(Time) + ",127.0.0.1,\"ZAV,,,,,,,,,,,,,lost";
        QTest::newRow("text after the closing quote")
            << QByteArray(Time) + ",127.0.0.1,\"ZAV\"x,,,,,,,,,,,,,lost";
        // A lost row needs no values, so the time is the one thing in it that can be refused.
        const auto withTime = [](const char* time) {
            return QByteArray(time) + ",127.0.0.1,ZAV 1,,,,,,,,,,,,,lost";
        };
        QTest::newRow("hour 24") << withTime("2026-12-20T24:03:07.412+01:00");
        QTest::newRow("30 February") << withTime("2026-02-30T14:03:07.412+01:00");
        QTest::newRow("month 13") << withTime("2026-13-20T14:03:07.412+01:00");
        QTest::newRow("no offset") << withTime("2026-12-20T14:03:07.412");
        QTest::newRow("Z for the offset") << withTime("2026-12-20T14:03:07.412Z");
        QTest::newRow("no milliseconds") << withTime("2026-12-20T14:03:07+01:00");
        QTest::newRow("blank for T") << withTime("2026-12-20 14:03:07.412+01:00");
        QTest::newRow("date only") << withTime("2026-12-20");
    }
    void notRecords() {
        QFETCH(QByteArray, record);
        QVERIFY(!history::parseRecord(record));
    }

    // Power lost mid-line: no cut of a line reads as a record.
    void noHalfLineReads() {
        Snapshot lost = at20December(0, {300, 118, -100}, {1, 1, 1}, false, false);
        lost.link = Snapshot::Link::Lost;
        // The link in the last column makes cuts visible. A cut before the last comma leaves fewer
        // than 16 fields, and one inside the link leaves nothing or a piece such as o or los,
        // which is no link word.
        for (const Snapshot& s : {at20December(1, {300, 301, 999}, {1, 2, 3}, true, false), lost}) {
            const QByteArray line = withoutLineEnd(history::csvLine(s, berlin()));
            // Stops one short of the full size, since the whole line is a valid record.
            for (qsizetype n = 0; n < line.size(); ++n)
                QVERIFY2(!history::parseRecord(line.first(n)), line.first(n).constData());
        }
    }

    // Rows without a link read back whatever the value columns hold: they are stale.
    void lostRowIgnoresValues() {
        const auto read = history::parseRecord(
            QByteArray(Time) + ",127.0.0.1,ZAV 1,0,300,118,-100,69.68,20.13,-39.23,1,1,1,1,1,lost");
        QVERIFY(read);
        // Time and link are set and the rest keeps its defaults, so a value taken over from the
        // row would make the comparison fail.
        HistorySample expected;
        expected.msecs = *history::parseTimeText(Time);
        expected.link = Snapshot::Link::Lost;
        QVERIFY(*read == expected);
    }
};

// Runs on QCoreApplication, so no display is needed. The moc include after it is required because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestHistoryCsv)
#include "test_historycsv.moc"
