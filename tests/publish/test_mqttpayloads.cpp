/*
 * Checks the pure data side of the MQTT publisher without a broker: settings validation, topic
 * names, secret files, and the JSON for states, discovery and events. Most tests are pairs in
 * which a _data function fills a table and its partner fetches one row at a time, builds the
 * input, calls the publisher and compares the result. Snapshots come from the shared cycle, so
 * time, relays and thresholds are the same in all tests that start from it. JSON is mostly parsed
 * before it is compared; the raw bytes are searched only where the written digits matter. The
 * default locale is set once, before the first test, and holds for all of them.
 */
#include "MqttSnapshots.h"
#include "publish/mqtt/EventQueue.h"
#include "publish/mqtt/MqttDiscovery.h"
#include "publish/mqtt/MqttEvents.h"
#include "publish/mqtt/MqttPassword.h"
#include "publish/mqtt/MqttSettings.h"
#include "publish/mqtt/MqttState.h"
#include "publish/mqtt/MqttTopics.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace publish;

namespace {

// The shared cycle with channel 3 short-circuited and counters of each kind.
Snapshot snapshot(quint8 option, std::array<qint16, 3> values) {
    // Relays, thresholds, time and the cycle count stay as the shared cycle has them; the values
    // below are the ones the tests here rely on.
    Snapshot s = cycleSnapshot(option);
    s.deviceValue = values;
    // One status per channel, so a mix-up of channels shows: 1 is expected as no fault, 2 and 3 as
    // faults.
    s.sensorStatus = {1, 2, 3};
    // Three different numbers, so that two counters swapped in the JSON fail the comparison in
    // stateJson.
    s.socketErrors = 1;
    s.stalls = 2;
    s.reconnects = 3;
    return s;
}

// Text that is no JSON gives a warning and an empty object, so the caller's next comparison fails
// with the parser's message above it. An array at the top would give an empty object too.
QJsonObject parsed(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // A warning and not QVERIFY, because that macro returns without a value and so fits only
    // functions returning void.
    if (error.error != QJsonParseError::NoError)
        qWarning() << "not JSON:" << error.errorString() << json;
    return doc.object();
}

// "sensor/ch1_temperature" for ".../sensor/<device>/ch1_temperature/config".
QString entityOf(const QByteArray& topic) {
    // Splitting "homeassistant/sensor/zav_zav3/ch1_temperature/config" gives five parts, of which
    // 1 and 3 are kept. A discovery prefix with a '/' of its own would shift these indices, so use
    // this with one-level prefixes only.
    const QList<QByteArray> parts = topic.split('/');
    return QString::fromUtf8(parts.at(1) + '/' + parts.at(3));
}

} // namespace

// Every private slot is run by Qt Test as a test function, except initTestCase and the _data
// functions, which it calls by their names as set-up.
class TestMqttPayloads : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test. Without it, a number written through the default locale
    // would pass on an English machine and fail on a German one.
    void initTestCase() {
        // A locale with a decimal comma: peers must still read "." in every number.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    // Each row changes one field of otherwise valid settings. The field name selects a branch in
    // settingsValidation, so a new name needs a new branch there, or the row silently tests the
    // defaults.
    void settingsValidation_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("error"); // a fragment of the one error, or empty

        // The empty field name matches no branch, so forModule(1) is checked as it comes; the
        // other rows depend on it being valid.
        QTest::newRow("defaults") << "" << QVariant() << "";
        QTest::newRow("host empty") << "host" << QVariant("") << "Broker host is empty";
        QTest::newRow("host with scheme")
            << "host" << QVariant("mqtt://broker") << "is not a host name or address";
        QTest::newRow("host with blank") << "host" << QVariant("bro ker") << "is not a host";
        QTest::newRow("IPv6 literal") << "host" << QVariant("::1") << "";
        // Both ends of the port range are tested from either side: 0 and 65536 fail, 1 and 65535
        // pass.
        QTest::newRow("port 0") << "port" << QVariant(0) << "Broker port 0 is outside 1-65535";
        QTest::newRow("port 1") << "port" << QVariant(1) << "";
        QTest::newRow("port 65535") << "port" << QVariant(65535) << "";
        QTest::newRow("port 65536") << "port" << QVariant(65536) << "outside 1-65535";
        QTest::newRow("base empty") << "base" << QVariant("") << "Base topic is empty";
        QTest::newRow("base with +") << "base" << QVariant("a+b") << "must not contain '+' or '#'";
        QTest::newRow("base with #") << "base" << QVariant("zav/#") << "must not contain";
        // The base may span several topic levels while the node, further down, is a single one and
        // may not contain '/'.
        QTest::newRow("base with levels") << "base" << QVariant("plant/zav") << "";
        // Split at '/', "/zav" gives an empty first level, just as "a//b" gives an empty middle
        // one.
        QTest::newRow("base leading /") << "base" << QVariant("/zav") << "has an empty level";
        QTest::newRow("base empty level") << "base" << QVariant("a//b") << "has an empty level";
        QTest::newRow("node empty") << "node" << QVariant("") << "Node topic is empty";
        QTest::newRow("node with /")
            << "node" << QVariant("hall/1") << "must not contain '+', '#' or '/'";
        QTest::newRow("node with +") << "node" << QVariant("z+") << "must not contain '+'";
        QTest::newRow("node with #") << "node" << QVariant("z#") << "must not contain '+'";
        QTest::newRow("node with blank") << "node" << QVariant("hall 1") << "";
        QTest::newRow("prefix with #") << "prefix" << QVariant("ha#") << "Discovery prefix";
        // Only the missing user name may be reported; whether "/x" exists must not add a second
        // error, since the test wants exactly one.
        QTest::newRow("password file, no user")
            << "passwordFile" << QVariant("/x") << "A password file needs a user name";
        // For "tls" the value is the CA file; the branch switches TLS on itself.
        QTest::newRow("tls without CA") << "tls" << QVariant("") << "TLS needs a CA file";
        QTest::newRow("tls, CA missing") << "tls" << QVariant("/nonexistent/ca.crt")
                                         << "CA file \"/nonexistent/ca.crt\" cannot be read";
        QTest::newRow("certificate without key")
            << "certFile" << QVariant("/etc/hostname") << "needs its key file";
        // An error here is expected to name the value and its unit, as the port errors name the
        // port.
        QTest::newRow("cycle 0") << "cycle" << QVariant(0) << "Cycle time 0 s";
    }
    void settingsValidation() {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, error);
        MqttSettings s = MqttSettings::forModule(1);
        if (field == "host")
            s.host = value.toString();
        else if (field == "port")
            s.port = value.toInt();
        else if (field == "base")
            s.baseTopic = value.toString();
        else if (field == "node")
            s.node = value.toString();
        else if (field == "prefix")
            s.discoveryPrefix = value.toString();
        else if (field == "passwordFile")
            s.passwordFile = value.toString();
        else if (field == "tls") {
            // The CA file is looked at only in the company of TLS here, so both are set together;
            // an empty value stands for no CA file given.
            s.tls = true;
            s.caFile = value.toString();
        } else if (field == "certFile") {
            // TLS and a readable CA come first, so that the only thing left to complain about is
            // the certificate without its key.
            s.tls = true;
            s.caFile = QStringLiteral("/etc/hostname"); // any readable file
            s.certFile = value.toString();
        } else if (field == "cycle")
            s.cycleSeconds = value.toInt();

        // validate() returns a list of messages, and an empty list means the settings can be used.
        const QStringList errors = s.validate();
        if (error.isEmpty()) {
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));
        } else {
            // Exactly one error: a single wrong field must not set off follow-up messages, and a
            // second message would show that the row breaks more than it says.
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.first().contains(error), qPrintable(errors.first()));
        }
    }

    // An empty prefix must pass once discovery is off. The settings are default-constructed, not
    // made by forModule(), so the defaults have to be valid by themselves too.
    void discoveryPrefixUncheckedWhenOff() {
        MqttSettings s;
        s.discovery = false;
        s.discoveryPrefix.clear();
        QVERIFY(s.validate().isEmpty());
    }

    void topics() {
        MqttSettings s = MqttSettings::forModule(3);
        // The node name is derived from the module number, 3 giving "zav3", which keeps the topics
        // of several modules apart under one base.
        QCOMPARE(s.node, QStringLiteral("zav3"));
        const MqttTopics t(s);
        QCOMPARE(t.status(), QByteArray("zav/zav3/status"));
        QCOMPARE(t.module(), QByteArray("zav/zav3/module"));
        QCOMPARE(t.state(), QByteArray("zav/zav3/state"));
        QCOMPARE(t.event(), QByteArray("zav/zav3/event"));
        QCOMPARE(t.homeAssistantStatus(), QByteArray("homeassistant/status"));
        // The device id is base and node joined by '_': "zav" and "zav3" give "zav_zav3". It is
        // one topic level, whatever the base contains.
        QCOMPARE(t.discoveryConfig("sensor", "ch1_temperature"),
                 QByteArray("homeassistant/sensor/zav_zav3/ch1_temperature/config"));

        // A base with two levels, and a node with a blank, a dot and an umlaut: all of it valid in
        // a topic, but not in a discovery id.
        s.baseTopic = QStringLiteral("plant/east");
        s.node = QStringLiteral("Halle 2.ü");
        s.discoveryPrefix = QStringLiteral("ha");
        const MqttTopics u(s);
        QCOMPARE(u.state(), QStringLiteral("plant/east/Halle 2.ü/state").toUtf8());
        // Discovery ids keep to letters, digits, '_' and '-'.
        QVERIFY(QRegularExpression("^[A-Za-z0-9_-]+$")
                    .match(QString::fromUtf8(u.deviceId()))
                    .hasMatch());
        // '/' in the base, the blank and the dot each become '_', and another '_' joins base and
        // node: "plant/east" and "Halle 2.ü" begin "plant_east_Halle_2_". What follows for the
        // umlaut is left open here; the pattern above only limits its characters.
        QVERIFY(u.discoveryConfig("sensor", "x").startsWith("ha/sensor/plant_east_Halle_2_"));
    }

    // Only the beginning of the default id is fixed, base and node between hyphens. What follows
    // the last hyphen is not checked.
    void clientIdDefault() {
        MqttSettings s = MqttSettings::forModule(4);
        QVERIFY(s.effectiveClientId().startsWith(QStringLiteral("zav-zav4-")));
        // An id from the settings replaces the default whole, with nothing appended.
        s.clientId = QStringLiteral("mine");
        QCOMPARE(s.effectiveClientId(), QStringLiteral("mine"));
    }

    // The mode column holds QFile permission flags, not octal modes as in secretFileKinds_data; -1
    // means that no file is created.
    void passwordFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        const int owner = int(QFile::ReadOwner | QFile::WriteOwner);
        QTest::newRow("owner only") << QByteArray("s3cr3t\n") << owner << "s3cr3t"
                                    << "";
        // The first line ends before the CR as well as the LF, the blank inside it belongs to the
        // password, and "rest" is ignored: "pa ss\r\nrest\n" reads as "pa ss".
        QTest::newRow("CR LF, first line") << QByteArray("pa ss\r\nrest\n") << owner << "pa ss"
                                           << "";
        QTest::newRow("group may read")
            << QByteArray("s3cr3t\n") << int(owner | QFile::ReadGroup) << ""
            << "can be read by others; refused";
        QTest::newRow("others may read")
            << QByteArray("s3cr3t\n") << int(owner | QFile::ReadOther) << ""
            << "refused";
        // A file with only a line end has an empty first line, which is an error and not an empty
        // password.
        QTest::newRow("empty") << QByteArray("\n") << owner << ""
                               << "is empty";
        QTest::newRow("missing") << QByteArray() << -1 << ""
                                 << "does not exist";
    }
    // Creates the file with the row's content and permissions, then reads it back through
    // readPasswordFile.
    void passwordFile() {
        QFETCH(QByteArray, content);
        QFETCH(int, mode);
        QFETCH(QString, password);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath("broker.pass");
        if (mode >= 0) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
            // Closing writes the buffered content out, so the reader below finds all of it.
            f.close();
            QVERIFY(f.setPermissions(QFile::Permissions(mode)));
        }
        // The result carries password and error side by side; the rows expect one of them to be
        // empty each time.
        const PasswordRead read = readPasswordFile(path);
        // A refused file must give no password at all, although its content could have been read.
        QCOMPARE(read.password, password);
        QVERIFY2(error.isEmpty() ? read.error.isEmpty() : read.error.contains(error),
                 qPrintable(read.error));
        // Messages end up where others can see them, so no error may quote the content of the
        // file.
        QVERIFY(!read.error.contains("s3cr3t"));
        // A password given (the secret store's) wins over the file.
        QCOMPARE(resolvePassword(QStringLiteral("given"), path).password, QStringLiteral("given"));
        // Neither a password nor a file is a valid choice, a connection without password, and no
        // error.
        QVERIFY(resolvePassword(std::nullopt, {}).error.isEmpty());
    }

    // What the file is, not only its read bits: for the password file and the TLS key.
    void secretFileKinds_data() {
        // True runs the row through the TLS key check of validate(), false through
        // readPasswordFile.
        QTest::addColumn<bool>("key");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("error"); // empty: accepted
        // Adds one row for each kind of secret, with the same expectation. Where the two rules
        // differ, rows are added singly below.
        const auto both = [](const char* name, const char* setup, const char* error) {
            QTest::addRow("password, %s", name) << false << setup << error;
            QTest::addRow("key, %s", name) << true << setup << error;
        };
        // A setup starting with '0' is an octal mode for a plain file; the other words name a
        // special case, and "/dev/null" is used as the path itself.
        both("0600", "0600", "");
        both("others may read", "0604", "can be read by others");
        both("others may write", "0602", "can be written by others");
        both("group may write", "0620", "can be written by others");
        both("another owner", "nobody", "owned by another user");
        both("FIFO", "fifo", "not a regular file");
        both("folder", "dir", "not a regular file");
        both("device", "/dev/null", "not a regular file");
        both("missing", "missing", "does not exist");
        // The group may read a key (Debian's ssl-cert group), never a password.
        QTest::addRow("password, group may read") << false << "0640"
                                                  << "can be read by others";
        QTest::addRow("key, group may read") << true << "0640"
                                             << "";
        // A password file is its own; keys often sit behind certificate tools' links.
        QTest::addRow("password, a link") << false << "link"
                                          << "not a regular file";
        QTest::addRow("key, a link") << true << "link"
                                     << "";
    }
    // First puts the wanted kind of file at the path, then has it judged as key or as password,
    // and compares the one message that comes out.
    void secretFileKinds() {
        QFETCH(bool, key);
        QFETCH(QString, setup);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QString path = dir.filePath("secret");
        // Writes an ordinary file and then sets its mode explicitly, because the mode at creation
        // depends on the umask of whoever runs the test.
        const auto plainFile = [](const QString& at, const char* mode) {
            QFile f(at);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("s3cr3t\n");
            f.close();
            // The text is read in base 8, so "0640" becomes 416, which is rw-r-----. Read as
            // decimal it would set quite different bits.
            QCOMPARE(
                ::chmod(QFile::encodeName(at).constData(), mode_t(std::stoi(mode, nullptr, 8))), 0);
        };
        if (setup.startsWith(u'0')) {
            plainFile(path, qPrintable(setup));
        } else if (setup == u"nobody") {
            // Only root may change a file's owner; for anyone else this row is skipped and the
            // others still run.
            if (::geteuid() != 0)
                QSKIP("needs root to give the file away");
            plainFile(path, "0600");
            // The mode stays 0600, so the permission bits give no reason to refuse; the owner
            // alone must do it.
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        } else if (setup == u"fifo") {
            // Opening a FIFO for reading normally waits for a writer, and there is none here. A
            // check that came only after such an open would hang the test.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (setup == u"dir") {
            QVERIFY(QDir(dir.path()).mkdir("secret"));
        } else if (setup == u"link") {
            // The target has mode 0600 and would be accepted under its own name, so a refusal can
            // only come from the link.
            plainFile(dir.filePath("target"), "0600");
            QVERIFY(QFile::link(dir.filePath("target"), path));
        } else if (setup != u"missing") {
            // Leaves "/dev/null" as the path. For "missing" no branch applies, and the path in the
            // empty folder points at nothing.
            path = setup;
        }
        QString problem;
        if (key) {
            // The key is judged as part of the settings, so all else must be valid or another
            // error would mix in.
            MqttSettings s = MqttSettings::forModule(1);
            s.tls = true;
            // This source file serves as CA and certificate, since here they only need to be
            // readable. Their content is no certificate, so validate() must not be expected to
            // parse them.
            s.caFile = QFINDTESTDATA("test_mqttpayloads.cpp");
            s.certFile = s.caFile;
            s.keyFile = path;
            // All messages are joined, so that an unexpected second one also makes the accepted
            // rows fail.
            problem = s.validate().join(u'\n');
        } else {
            const PasswordRead read = readPasswordFile(path);
            problem = read.error;
            // An accepted file gives its line without the line end, a refused one a null string,
            // which compares equal to an empty one.
            QCOMPARE(read.password, error.isEmpty() ? QStringLiteral("s3cr3t") : QString());
        }
        QVERIFY2(error.isEmpty() ? problem.isEmpty() : problem.contains(error),
                 qPrintable(problem));
        // Holds for both kinds: neither the key's nor the password's content may appear in a
        // message.
        QVERIFY(!problem.contains("s3cr3t"));
    }

    // The offset is the zone's at that date: Berlin is two hours ahead in July and one in January.
    void isoTimeCarriesItsOffset_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("Berlin summer")
            << QDateTime(QDate(2024, 7, 1), QTime(14, 30, 5), QTimeZone("Europe/Berlin"))
            << "2024-07-01T14:30:05+02:00";
        QTest::newRow("Berlin winter")
            << QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone("Europe/Berlin"))
            << "2024-01-01T00:00:00+01:00";
        // UTC is written as +00:00 and not as "Z", so the text has the same shape and length in
        // every zone.
        QTest::newRow("UTC") << QDateTime(QDate(2024, 1, 1), QTime(9, 5), QTimeZone::utc())
                             << "2024-01-01T09:05:00+00:00";
        QTest::newRow("New York") << QDateTime(QDate(2024, 1, 1), QTime(9, 5),
                                               QTimeZone("America/New_York"))
                                  << "2024-01-01T09:05:00-05:00";
        // 19800 seconds are 5.5 hours, which must come out as +05:30; an offset cut to whole hours
        // would fail here.
        QTest::newRow("half-hour zone")
            << QDateTime(QDate(2024, 1, 1), QTime(9, 5), QTimeZone(19800))
            << "2024-01-01T09:05:00+05:30";
    }
    void isoTimeCarriesItsOffset() {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(isoTime(time), text);
        // QDateTime compares instants and not zones, so the parsed time with its fixed offset
        // equals the original in Europe/Berlin.
        QCOMPARE(QDateTime::fromString(text, Qt::ISODate), time); // readers get the instant back
    }

    // The sensor option decides how many channels exist and of which kind. A channel out of use is
    // left out of the JSON, and with option 9 no channel is left.
    void stateJson_data() {
        QTest::addColumn<quint8>("option");
        QTest::addColumn<QStringList>("channels"); // key:kind of each channel present
        QTest::newRow("0: PT100 on 1-3")
            << quint8(0) << QStringList{"ch1:pt100", "ch2:pt100", "ch3:pt100"};
        QTest::newRow("1: PT100 on 1-2") << quint8(1) << QStringList{"ch1:pt100", "ch2:pt100"};
        QTest::newRow("2: PT100 on 1") << quint8(2) << QStringList{"ch1:pt100"};
        QTest::newRow("3: PTC on 1-3") << quint8(3) << QStringList{"ch1:ptc", "ch2:ptc", "ch3:ptc"};
        QTest::newRow("4: PTC on 1-2") << quint8(4) << QStringList{"ch1:ptc", "ch2:ptc"};
        QTest::newRow("9: nothing in use") << quint8(9) << QStringList{};
    }
    void stateJson() {
        QFETCH(quint8, option);
        QFETCH(QStringList, channels);
        // Has to match the kinds in the table: only options 3 and 4 use PTC values.
        const bool ptc = option == 3 || option == 4;
        // The PTC codes cover three outcomes, 800 on, 300 off and 555 unknown. The PT100 values
        // include a negative one, to test the sign in the conversion.
        const Snapshot s = snapshot(option, ptc ? std::array<qint16, 3>{800, 300, 555}
                                                : std::array<qint16, 3>{300, 118, -100});
        // Kept as bytes beside the parsed object, because parsing turns 96.90 into 96.9 and hides
        // how many decimals were written.
        const QByteArray json = publish::stateJson(s);
        const QJsonObject o = parsed(json);

        QCOMPARE(o["time"].toString(), QStringLiteral("2024-07-01T14:30:05+02:00"));
        QCOMPARE(o["sensor_option"].toInt(), int(option));
        QCOMPARE(o["reachable"].toBool(), true);
        QStringList present;
        // Asks for the keys in fixed order, as the channel list in the table has them.
        for (const char* key : {"ch1", "ch2", "ch3"})
            if (o.contains(key))
                present << QStringLiteral("%1:%2").arg(key, o[key]["kind"].toString());
        QCOMPARE(present, channels);

        // Guards the channel checks, because option 9 has no ch1 and the lookups would only return
        // defaults.
        if (!channels.isEmpty()) {
            const QJsonObject ch1 = o["ch1"].toObject();
            QCOMPARE(ch1["status"].toInt(), 1);
            QCOMPARE(ch1["fault"].toBool(), false);
            if (ptc) {
                QCOMPARE(ch1["device"].toInt(), 800);
                QCOMPARE(ch1["ptc"].toString(), QStringLiteral("on"));
                QCOMPARE(o["ch2"]["ptc"].toString(), QStringLiteral("off"));
                QVERIFY(!ch1.contains("celsius")); // a PTC code is no temperature
            } else {
                QCOMPARE(ch1["device"].toInt(), 300);
                // Fixes the order of the fields as well as the two decimals. 100 device steps are
                // about 27.23 degrees: 300 gives 69.68 and 400 gives 96.90.
                QVERIFY(json.contains(R"("ch1":{"kind":"pt100","device":300,"celsius":69.68,)"));
            }
        }
        // ch2 and ch3 are checked only if the option uses them; a missing key would read as false
        // and 0.
        if (channels.size() > 1)
            QCOMPARE(o["ch2"]["fault"].toBool(), true); // status 2, wire breakage
        if (channels.size() > 2) {
            QCOMPARE(o["ch3"]["status"].toInt(), 3);
            QCOMPARE(o["ch3"]["fault"].toBool(), true);
            // 555 is neither the on nor the off code and must not be guessed as one of them. As
            // PT100, -100 lies 400 steps below 300: 69.68 less 108.91 is -39.23.
            if (ptc)
                QCOMPARE(o["ch3"]["ptc"].toString(), QStringLiteral("unknown"));
            else
                QVERIFY(json.contains(R"("celsius":-39.23)"));
        }

        QCOMPARE(o["warning_relay"].toBool(), true);
        QCOMPARE(o["alarm_relay"].toBool(), false);
        // Two decimals, "." as the point, in a German locale too.
        QVERIFY(json.contains(R"("warning_threshold":{"device":400,"celsius":96.90})"));
        QVERIFY(json.contains(R"("alarm_threshold":{"device":500,"celsius":124.13})"));
        // The whole object is compared, so an extra counter fails too. The 12 cycles come from the
        // shared snapshot, the other three from snapshot() above.
        QCOMPARE(o["counters"].toObject(),
                 (QJsonObject{
                     {"cycles", 12}, {"socket_errors", 1}, {"stalls", 2}, {"reconnections", 3}}));
    }

    void stateOfALostModule_data() {
        QTest::addColumn<Snapshot>("lost");
        QTest::addColumn<QJsonValue>("option");
        QTest::addColumn<QStringList>("channels"); // key:kind, as the option has them
        // Starts from an empty snapshot, not the shared cycle, since no cycle was ever completed.
        // Its option must appear as null, yet three PT100 channels are still listed.
        Snapshot never;
        never.time = cycleSnapshot().time;
        never.link = Snapshot::Link::Lost;
        never.socketErrors = 1;
        QTest::newRow("never reached")
            << never << QJsonValue() << QStringList{"ch1:pt100", "ch2:pt100", "ch3:pt100"};
        // The values of the last good cycle stay in the snapshot, so the test shows that a lost
        // link alone suppresses them.
        Snapshot pt100 = snapshot(2, {300, 118, -100});
        pt100.link = Snapshot::Link::Lost;
        QTest::newRow("PT100, lost after a cycle")
            << pt100 << QJsonValue(2) << QStringList{"ch1:pt100"};
        Snapshot ptc = snapshot(4, {800, 300, 555});
        ptc.link = Snapshot::Link::Lost;
        QTest::newRow("PTC, lost after a cycle")
            << ptc << QJsonValue(4) << QStringList{"ch1:ptc", "ch2:ptc"};
    }
    // Whatever the module said last, or never said, is no value of now.
    void stateOfALostModule() {
        QFETCH(Snapshot, lost);
        QFETCH(QJsonValue, option);
        QFETCH(QStringList, channels);
        const QByteArray json = publish::stateJson(lost);
        const QJsonObject o = parsed(json);
        // The default of true makes a missing key fail; with the usual default of false it would
        // pass unnoticed.
        QCOMPARE(o["reachable"].toBool(true), false);
        QCOMPARE(o["time"].toString(), QStringLiteral("2024-07-01T14:30:05+02:00"));
        // The key must be there even when its value is null. After a cycle the last known option
        // is kept, since it describes the set-up and not a measurement.
        QVERIFY2(o.contains("sensor_option") && o["sensor_option"] == option, json.constData());
        QStringList present;
        for (const char* key : {"ch1", "ch2", "ch3"}) {
            if (!o.contains(key))
                continue;
            const QJsonObject ch = o[key].toObject();
            const QString kind = ch["kind"].toString();
            present << QStringLiteral("%1:%2").arg(key, kind);
            // Each kind has its own value field: "ptc" for PTC channels, "celsius" for PT100.
            const QStringList nulls{"device", kind == "ptc" ? "ptc" : "celsius", "status", "fault"};
            for (const QString& field : nulls)
                QVERIFY2(ch.contains(field) && ch[field].isNull(), qPrintable(key + field));
            // The four null fields and "kind" make five; anything more would be an old value
            // slipping through.
            QCOMPARE(ch.size(), nulls.size() + 1);
        }
        QCOMPARE(present, channels);
        // Null and not false: a lost module's relay is unknown, and false would claim that it is
        // off.
        for (const char* relay : {"warning_relay", "alarm_relay"})
            QVERIFY2(o.contains(relay) && o[relay].isNull(), relay);
        for (const char* threshold : {"warning_threshold", "alarm_threshold"})
            QCOMPARE(o[threshold].toObject(),
                     (QJsonObject{{"device", QJsonValue()}, {"celsius", QJsonValue()}}));
        // The program's own counters are still its own.
        QCOMPARE(o["counters"]["socket_errors"].toInt(), 1);
        // The count is taken from the snapshot itself, because the rows differ in whether a cycle
        // ever ran.
        QCOMPARE(o["counters"]["cycles"].toInt(), int(lost.cycles));
    }

    // Each option accounts for the same twelve entities, three for the module and three for each
    // channel: option 1 configures seven and removes five. A new entity therefore belongs in one
    // of the two lists in every row.
    void discovery_data() {
        QTest::addColumn<quint8>("option");
        QTest::addColumn<QStringList>("configured");
        QTest::addColumn<QStringList>("removed");
        const QStringList always{"binary_sensor/alarm_relay", "binary_sensor/module",
                                 "binary_sensor/warning_relay"};
        // Both sides are compared sorted, so the order of the messages is not tested.
        auto sorted = [](QStringList l) {
            l.sort();
            return l;
        };
        QTest::newRow("0: three PT100")
            << quint8(0)
            << sorted(always + QStringList{"sensor/ch1_temperature", "sensor/ch2_temperature",
                                           "sensor/ch3_temperature", "binary_sensor/ch1_fault",
                                           "binary_sensor/ch2_fault", "binary_sensor/ch3_fault"})
            << sorted({"binary_sensor/ch1_ptc", "binary_sensor/ch2_ptc", "binary_sensor/ch3_ptc"});
        QTest::newRow("1: channel 3 out of use")
            << quint8(1)
            << sorted(always + QStringList{"sensor/ch1_temperature", "sensor/ch2_temperature",
                                           "binary_sensor/ch1_fault", "binary_sensor/ch2_fault"})
            << sorted({"sensor/ch3_temperature", "binary_sensor/ch3_fault", "binary_sensor/ch1_ptc",
                       "binary_sensor/ch2_ptc", "binary_sensor/ch3_ptc"});
        QTest::newRow("2: one PT100")
            << quint8(2)
            << sorted(always + QStringList{"sensor/ch1_temperature", "binary_sensor/ch1_fault"})
            << sorted({"sensor/ch2_temperature", "sensor/ch3_temperature",
                       "binary_sensor/ch2_fault", "binary_sensor/ch3_fault",
                       "binary_sensor/ch1_ptc", "binary_sensor/ch2_ptc", "binary_sensor/ch3_ptc"});
        // Going from PT100 to PTC must remove the temperatures, or their retained configurations
        // would stay at the broker and the old entities with them.
        QTest::newRow("3: three PTC, temperatures removed")
            << quint8(3)
            << sorted(always + QStringList{"binary_sensor/ch1_ptc", "binary_sensor/ch2_ptc",
                                           "binary_sensor/ch3_ptc", "binary_sensor/ch1_fault",
                                           "binary_sensor/ch2_fault", "binary_sensor/ch3_fault"})
            << sorted(
                   {"sensor/ch1_temperature", "sensor/ch2_temperature", "sensor/ch3_temperature"});
        QTest::newRow("4: two PTC")
            << quint8(4)
            << sorted(always + QStringList{"binary_sensor/ch1_ptc", "binary_sensor/ch2_ptc",
                                           "binary_sensor/ch1_fault", "binary_sensor/ch2_fault"})
            << sorted({"sensor/ch1_temperature", "sensor/ch2_temperature", "sensor/ch3_temperature",
                       "binary_sensor/ch3_fault", "binary_sensor/ch3_ptc"});
    }
    // Compares which entities are configured and which removed, then checks each configuration
    // against a state made with the same option.
    void discovery() {
        QFETCH(quint8, option);
        QFETCH(QStringList, configured);
        QFETCH(QStringList, removed);
        MqttSettings settings = MqttSettings::forModule(2);
        // Differs from the default cycle, so the expiry below is shown to follow the setting.
        settings.cycleSeconds = 4;
        const std::vector<MqttMessage> messages = discoveryMessages(settings, option, "Kessel");
        const QJsonObject state = parsed(publish::stateJson(snapshot(option, {300, 118, 800})));

        QStringList gotConfigured, gotRemoved;
        for (const MqttMessage& m : messages) {
            QVERIFY(m.topic.startsWith("homeassistant/"));
            QVERIFY(m.topic.endsWith("/config"));
            // Retained, so that Home Assistant also gets the configuration when it connects later.
            // It matters for removals too: an empty retained message makes the broker drop the one
            // it holds.
            QVERIFY(m.retain);
            QCOMPARE(m.qos, 1);
            (m.payload.isEmpty() ? gotRemoved : gotConfigured) << entityOf(m.topic);
            // A removal has no JSON to look into; its topic, already noted, is all there is.
            if (m.payload.isEmpty())
                continue;
            const QJsonObject c = parsed(m.payload);
            QVERIFY(c["unique_id"].toString().startsWith("zav_zav2_"));
            // Home Assistant takes the entity id whole, domain first; object_id is gone.
            QCOMPARE(c["default_entity_id"].toString(),
                     entityOf(m.topic).section(u'/', 0, 0) + u'.' + c["unique_id"].toString());
            // The default id checked above is built from the entity's domain and unique id, for
            // example "sensor.zav_zav2_ch1_temperature".
            QVERIFY(!c.contains("object_id"));
            QCOMPARE(c["device"]["identifiers"].toArray(), QJsonArray{"zav_zav2"});
            QCOMPARE(c["device"]["name"].toString(), QStringLiteral("Kessel"));
            // The module entity reads its own topic and not the state JSON, so the template and
            // expiry checks do not apply to it.
            if (c["state_topic"].toString() != QStringLiteral("zav/zav2/state"))
                continue;
            // Whatever a template reads, the state of the same option carries.
            const auto paths = QRegularExpression(R"(value_json\.(\w+)(?:\.(\w+))?)")
                                   .globalMatch(c["value_template"].toString());
            // At least one path must be found, otherwise the loop below would check nothing and
            // still pass.
            QVERIFY(paths.hasNext());
            for (auto it = paths; it.hasNext();) {
                const auto match = it.next();
                // For "value_json.ch1.celsius" the first capture is "ch1" and the second
                // "celsius"; for "value_json.warning_relay" the second is empty and the top key
                // alone must exist.
                const QJsonValue top = state[match.captured(1)];
                QVERIFY2(match.captured(2).isEmpty() ? !top.isUndefined()
                                                     : top.toObject().contains(match.captured(2)),
                         qPrintable(match.captured(0)));
            }
            // Three times the 4 s set above: the entity outlives two missed states before it
            // becomes unavailable.
            QCOMPARE(c["expire_after"].toInt(), 12); // three cycles
            QCOMPARE(c["availability_mode"].toString(), QStringLiteral("all"));
            QStringList availability;
            for (const QJsonValue& a : c["availability"].toArray())
                availability << a["topic"].toString();
            // With mode "all" both topics must say online, the program's status and the module's,
            // so either one makes the entity unavailable.
            QCOMPARE(availability, (QStringList{"zav/zav2/status", "zav/zav2/module"}));
        }
        gotConfigured.sort();
        gotRemoved.sort();
        QCOMPARE(gotConfigured, configured);
        QCOMPARE(gotRemoved, removed);
    }

    void discoveryEntities() {
        const MqttSettings settings = MqttSettings::forModule(2);
        std::map<QString, QJsonObject> byEntity;
        // Option 0 brings the temperatures and option 3 the PTC entities of all channels. Entities
        // found in both are overwritten by those of option 3.
        for (quint8 option : {quint8(0), quint8(3)})
            for (const MqttMessage& m : discoveryMessages(settings, option, "ZAV 2"))
                if (!m.payload.isEmpty())
                    byEntity[entityOf(m.topic)] = parsed(m.payload);

        const QJsonObject t = byEntity["sensor/ch1_temperature"];
        QCOMPARE(t["device_class"].toString(), QStringLiteral("temperature"));
        // 0x00B0 is the degree sign.
        QCOMPARE(t["unit_of_measurement"].toString(), QString(QChar(0x00B0)) + u'C');
        QCOMPARE(t["state_class"].toString(), QStringLiteral("measurement"));
        QCOMPARE(t["unique_id"].toString(), QStringLiteral("zav_zav2_ch1_temperature"));
        QCOMPARE(t["value_template"].toString(), QStringLiteral("{{ value_json.ch1.celsius }}"));
        // Three cycles again, here with the default cycle of 5 s.
        QCOMPARE(t["expire_after"].toInt(), 15);

        QCOMPARE(byEntity["binary_sensor/ch2_ptc"]["device_class"].toString(),
                 QStringLiteral("heat"));
        QCOMPARE(byEntity["binary_sensor/ch3_fault"]["device_class"].toString(),
                 QStringLiteral("problem"));
        // The relay is null while the module is lost, so the template tests for none first;
        // otherwise null would count as false and show OFF.
        QCOMPARE(byEntity["binary_sensor/warning_relay"]["value_template"].toString(),
                 QStringLiteral("{% if value_json.warning_relay is none %}None"
                                "{% elif value_json.warning_relay %}ON{% else %}OFF{% endif %}"));

        const QJsonObject link = byEntity["binary_sensor/module"];
        QCOMPARE(link["device_class"].toString(), QStringLiteral("connectivity"));
        QCOMPARE(link["entity_category"].toString(), QStringLiteral("diagnostic"));
        QCOMPARE(link["state_topic"].toString(), QStringLiteral("zav/zav2/module"));
        QCOMPARE(link["payload_on"].toString(), QStringLiteral("online"));
        // Only the program's own status makes it unavailable: it has to show a lost module.
        QCOMPARE(link["availability"].toArray().size(), 1);

        // A name of blanks counts as no name, and the module number supplies one.
        QCOMPARE(deviceName(QStringLiteral("  "), 2), QStringLiteral("ZAV 2"));
    }

    // A step "ok:10" is a good cycle with the warning relay on and the alarm relay off. The second
    // list has one entry for each step, empty where nothing is to be reported.
    void events_data() {
        QTest::addColumn<QStringList>("snapshots"); // ok:<warning><alarm>, lost, paused
        QTest::addColumn<QStringList>("events");    // per snapshot, "; " between events
        QTest::newRow("all off at the start") << QStringList{"ok:00"} << QStringList{""};
        // The tracker takes both relays as off before the first cycle, so one that is already on
        // is reported and one that is off is not.
        QTest::newRow("a relay on at the first cycle")
            << QStringList{"ok:10"} << QStringList{"relay warning on"};
        QTest::newRow("switching") << QStringList{"ok:00", "ok:10", "ok:11", "ok:01", "ok:00"}
                                   << QStringList{"", "relay warning on", "relay alarm on",
                                                  "relay warning off", "relay alarm off"};
        // Only the change is an event: the second lost snapshot in a row stays silent.
        QTest::newRow("lost once, back at the next cycle")
            << QStringList{"ok:00", "lost", "lost", "ok:00"}
            << QStringList{"", "module lost", "", "module back"};
        QTest::newRow("a pause is no loss")
            << QStringList{"ok:00", "paused", "ok:00"} << QStringList{"", "", ""};
        // A pause does not end an outage, so "module back" waits for the next good cycle. It comes
        // before the relay change found in that cycle.
        QTest::newRow("back after a pause in the outage, relay changed meanwhile")
            << QStringList{"ok:10", "lost", "paused", "ok:00"}
            << QStringList{"relay warning on", "module lost", "", "module back; relay warning off"};
    }
    void events() {
        QFETCH(QStringList, snapshots);
        QFETCH(QStringList, events);
        // One tracker for the whole row, since its events come from comparing a snapshot with
        // those before it.
        EventTracker tracker;
        QStringList got;
        for (const QString& step : snapshots) {
            Snapshot s = snapshot(0, {300, 300, 300});
            s.link = step == "lost"     ? Snapshot::Link::Lost
                     : step == "paused" ? Snapshot::Link::Paused
                                        : Snapshot::Link::Ok;
            // Both relays are false in lost and paused steps as well. No "off" event is expected
            // there, so the tracker must ignore relays unless the link is Ok.
            s.warningRelay = step == "ok:10" || step == "ok:11";
            s.alarmRelay = step == "ok:01" || step == "ok:11";
            QStringList now;
            for (const QByteArray& e : tracker.take(s)) {
                const QJsonObject o = parsed(e);
                QCOMPARE(o["time"].toString(), QStringLiteral("2024-07-01T14:30:05+02:00"));
                QVERIFY(!o["text"].toString().isEmpty());
                // Module events have no relay, so "module", "" and "lost" join with two blanks,
                // which are reduced to one.
                now << QStringList{o["type"].toString(), o["relay"].toString(),
                                   o["state"].toString()}
                           .join(' ')
                           .replace("  ", " ");
            }
            got << now.join("; ");
        }
        QCOMPARE(got, events);
    }

    // The quotation marks in the text must survive being written and parsed. Comparing the whole
    // object also shows any field too many.
    void alarmEvent() {
        AlarmNotice n;
        n.kind = QStringLiteral("SensorFault");
        n.text = QStringLiteral("Channel 2: \"wire breakage possible\"");
        n.change = AlarmNotice::Change::Acknowledged;
        n.time = QDateTime(QDate(2024, 7, 1), QTime(8, 0), QTimeZone::utc());
        const QJsonObject o = parsed(alarmEventJson(n));
        QCOMPARE(o, (QJsonObject{{"time", "2024-07-01T08:00:00+00:00"},
                                 {"type", "alarm"},
                                 {"kind", "SensorFault"},
                                 {"change", "acknowledged"},
                                 {"text", n.text}}));
    }

    void eventQueueKeepsTheNewest() {
        EventQueue q;
        for (int i = 0; i < 150; ++i)
            q.push(QByteArray::number(i));
        // 150 pushed into room for 100: 0 to 49 are dropped and counted, and 50 is now the oldest.
        QCOMPARE(q.size(), std::size_t(100));
        QCOMPARE(q.dropped(), quint64(50));
        QCOMPARE(*q.pop(), QByteArray("50"));
        QCOMPARE(*q.pop(), QByteArray("51"));

        // Unconfirmed events come back in front; over the bound the oldest still go.
        q.putBack({"u1", "u2", "u3"});
        // Two pops left 98 events, 52 to 149. Three put back make 101, so the oldest, u1, goes and
        // the count of dropped ones rises to 51.
        QCOMPARE(q.size(), std::size_t(100));
        QCOMPARE(q.dropped(), quint64(51));
        QCOMPARE(*q.pop(), QByteArray("u2"));
        QCOMPARE(*q.pop(), QByteArray("u3"));
        QCOMPARE(*q.pop(), QByteArray("52"));
        // pop() returns an empty optional once nothing is left, which ends the loop.
        while (q.pop()) {
        }
        QCOMPARE(q.size(), std::size_t(0));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMqttPayloads)
#include "test_mqttpayloads.moc"
