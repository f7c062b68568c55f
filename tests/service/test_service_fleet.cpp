// zavd against several emulated modules on loopback addresses of their own: values
// reach the history, a module that is down holds up no other, reloads touch only what
// changed, and the end says "END" to every module in time.
#include "ZavdProcess.h"
#include "support/SimProcess.h"
#include "support/StuckListener.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The emulator's time stamps of the lines that match, in order.
QList<QDateTime> stampsOf(const SimProcess& sim, const QString& pattern) {
    // Each raw line is a time stamp, one blank and the text. The pattern is tried on the text
    // after the blank, so "^RX" anchors there and not at the stamp. A line without a blank is
    // passed over.
    const QRegularExpression re(pattern);
    QList<QDateTime> stamps;
    for (const QString& raw : sim.rawLines()) {
        const qsizetype blank = raw.indexOf(u' ');
        if (blank > 0 && re.match(raw.mid(blank + 1)).hasMatch())
            stamps << QDateTime::fromString(raw.left(blank), Qt::ISODateWithMs);
    }
    return stamps;
}

// Empty when no file matches, when more than one does, or when the file can't be opened. A check
// for content therefore also demands exactly one series for the node.
QString historyOf(const QString& folder, const QString& node) {
    const QDir dir(folder + QStringLiteral("/history"));
    const QStringList names = dir.entryList({node + QStringLiteral("_ZAV1_*.csv")}, QDir::Files);
    if (names.size() != 1)
        return {};
    QFile file(dir.filePath(names.first()));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

int count(const SimProcess& sim, const QString& pattern) {
    const QRegularExpression re(pattern);
    int n = 0;
    for (const QString& line : sim.lines())
        n += re.match(line).hasMatch() ? 1 : 0;
    return n;
}
} // namespace

class TestServiceFleet : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(dir_.isValid()); }
    void pollsEveryModuleWhileOthersAreDown();
    void reloadTouchesOnlyWhatChanged();
    void reloadReadsAnEditOfTheSameSizeAndTime();
    void terminateSaysEndToEveryModule();

private:
    // QtTest runs all test functions on one object, so what one test leaves in this folder is
    // still there for the next. Each test writes its own config before it starts zavd.
    QTemporaryDir dir_;
};

void TestServiceFleet::pollsEveryModuleWhileOthersAreDown() {
    SimProcess a(QStringLiteral("127.0.5.131"),
                 {QStringLiteral("--value1"), QStringLiteral("150")});
    SimProcess b(QStringLiteral("127.0.5.132"),
                 {QStringLiteral("--value1"), QStringLiteral("160"), QStringLiteral("--sensors"),
                  QStringLiteral("211")});
    // One module stays silent after its greeting, one hangs in connecting, one refuses.
    SimProcess silent(QStringLiteral("127.0.5.133"),
                      {QStringLiteral("--silent"), QStringLiteral("*")});
    QVERIFY2(a.start(), qPrintable(a.errorText()));
    QVERIFY2(b.start(), qPrintable(b.errorText()));
    QVERIFY2(silent.start(), qPrintable(silent.errorText()));
    StuckListener stuck("127.0.5.134", 50013);
    const bool hangs = stuck.listening() && stuck.fill();

    ZavdProcess zavd(dir_.path());
    QVERIFY(zavd.writeConfig("[module.a]\naddress = 127.0.5.131\nalias = Hall A\n"
                             "[module.b]\naddress = 127.0.5.132\n"
                             "[module.silent]\naddress = 127.0.5.133\n"
                             "[module.stuck]\naddress = 127.0.5.134\n"
                             "[module.gone]\naddress = 127.0.5.135\n"
                             "[alarms]\nunreachable_seconds = 10\n"));
    QVERIFY2(zavd.start(), qPrintable(zavd.errorText()));

    // Three cycle starts on each healthy module: a gap as the desktop's period (eight
    // ticks of pause and the cycle), however long the others wait.
    for (SimProcess* sim : {&a, &b}) {
        for (int cycle = 0; cycle < 3; ++cycle)
            QVERIFY2(!sim->waitForLine(QStringLiteral("^RX GETREL100000$"), 30000).isNull(),
                     qPrintable(sim->address()));
    }
    for (SimProcess* sim : {&a, &b}) {
        const QList<QDateTime> starts = stampsOf(*sim, QStringLiteral("^RX GETSWT100000$"));
        QVERIFY(starts.size() >= 3);
        for (qsizetype i = 1; i < starts.size(); ++i) {
            const qint64 gap = starts[i - 1].msecsTo(starts[i]);
            QVERIFY2(gap > 3500 && gap < 6000,
                     qPrintable(QStringLiteral("%1: %2 ms").arg(sim->address()).arg(gap)));
        }
    }
    QVERIFY(count(silent, QStringLiteral("^CONNECT")) >= 1);

    // The values in each module's own series.
    const QString historyA = historyOf(dir_.path(), QStringLiteral("a"));
    const QString historyB = historyOf(dir_.path(), QStringLiteral("b"));
    QVERIFY2(historyA.contains(QStringLiteral(",127.0.5.131,Hall A,0,150,")), qPrintable(historyA));
    QVERIFY2(historyB.contains(QStringLiteral(",127.0.5.132,,0,160,")), qPrintable(historyB));
    QVERIFY(!historyA.contains(QStringLiteral("127.0.5.132")));
    QVERIFY(historyOf(dir_.path(), QStringLiteral("gone")).contains(QStringLiteral(",lost")));

    // Alarm transitions as warnings, each under its module.
    QVERIFY(
        !zavd.waitForLine(QStringLiteral("^<4>b: Alarm: Channel 1 wire breakage possible$"), 30000)
             .isNull());
    QVERIFY(!zavd.waitForLine(QStringLiteral("^<4>gone: Alarm: ZAV not reachable since "), 30000)
                 .isNull());

    // Link states at info; no traffic without --verbose.
    const QString log = zavd.lines().join(u'\n');
    QVERIFY2(log.contains(QStringLiteral("<6>a: link connected")), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("<6>gone: link Error")) ||
            log.contains(QStringLiteral("<6>gone: link closed")));
    QVERIFY2(!log.contains(QStringLiteral("GETSWT")), qPrintable(log));
    QVERIFY(!log.contains(QStringLiteral("<7>")));
    if (!hangs)
        QSKIP("no hanging connection attempt on this system: the rest was checked");
    // The stuck module is still connecting: its attempt ended by no other's tick.
    QVERIFY(!log.contains(QStringLiteral("stuck: link connected")));
}

void TestServiceFleet::reloadTouchesOnlyWhatChanged() {
    SimProcess a(QStringLiteral("127.0.5.141"));
    SimProcess b(QStringLiteral("127.0.5.142"));
    SimProcess c(QStringLiteral("127.0.5.143"));
    SimProcess d(QStringLiteral("127.0.5.144"));
    for (SimProcess* sim : {&a, &b, &c, &d})
        QVERIFY2(sim->start(), qPrintable(sim->errorText()));

    ZavdProcess zavd(dir_.path());
    QVERIFY(zavd.writeConfig("[module.a]\naddress = 127.0.5.141\n"
                             "[module.b]\naddress = 127.0.5.142\nalias = old\n"
                             "[module.c]\naddress = 127.0.5.143\n"));
    QVERIFY2(zavd.start(), qPrintable(zavd.errorText()));
    for (SimProcess* sim : {&a, &b, &c})
        QVERIFY(!sim->waitForLine(QStringLiteral("^RX GETREL100000$"), 30000).isNull());

    // a removed, b changed, c as it was, d added.
    QVERIFY(zavd.writeConfig("[module.b]\naddress = 127.0.5.142\nalias = new\n"
                             "[module.c]\naddress = 127.0.5.143\n"
                             "[module.d]\naddress = 127.0.5.144\n"));
    zavd.signal(SIGHUP);
    QVERIFY(!zavd.waitForLine(QStringLiteral("^<6>reloaded: 3 modules$")).isNull());
    QVERIFY(!a.waitForLine(QStringLiteral("^RX END$")).isNull());
    QVERIFY(!b.waitForLine(QStringLiteral("^RX END$")).isNull());
    QVERIFY(!b.waitForLine(QStringLiteral("^CONNECT 2 ")).isNull());
    QVERIFY(!d.waitForLine(QStringLiteral("^RX GETREL100000$"), 30000).isNull());
    a.skipSeen();
    QVERIFY(!c.waitForLine(QStringLiteral("^RX GETREL100000$"), 30000).isNull());
    QCOMPARE(count(c, QStringLiteral("^CONNECT")), 1);
    QCOMPARE(count(c, QStringLiteral("^RX END$")), 0);
    QVERIFY(!historyOf(dir_.path(), QStringLiteral("b")).isEmpty());

    // A file that no longer validates is refused; the running set keeps polling.
    QVERIFY(zavd.writeConfig("[module.c]\naddress = 127.0.5.143\n"
                             "this is no INI line\n"));
    zavd.signal(SIGHUP);
    QVERIFY(
        !zavd.waitForLine(QStringLiteral("^<3>.*zavd.conf:3: error: not an INI line")).isNull());
    QVERIFY(!zavd.waitForLine(QStringLiteral("^<3>reload refused: .* 3 modules keep running$"))
                 .isNull());
    for (SimProcess* sim : {&b, &c, &d})
        QVERIFY(!sim->waitForLine(QStringLiteral("^RX GETREL100000$"), 30000).isNull());
    QCOMPARE(count(c, QStringLiteral("^RX END$")), 0);
    QCOMPARE(count(a, QStringLiteral("^CONNECT")), 1);
}

// A reload reads the bytes, not what the file's size and time suggest about them.
void TestServiceFleet::reloadReadsAnEditOfTheSameSizeAndTime() {
    SimProcess sim(QStringLiteral("127.0.5.145"));
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    ZavdProcess zavd(dir_.path());
    QVERIFY(zavd.writeConfig("[module.a]\naddress = 127.0.5.145\nalias = before\n"));
    QVERIFY2(zavd.start(), qPrintable(zavd.errorText()));
    QVERIFY(!sim.waitForLine(QStringLiteral("^RX GETREL100000$"), 30000).isNull());

    const QDateTime modified = QFileInfo(zavd.configPath()).lastModified();
    QVERIFY(zavd.writeConfig("[module.a]\naddress = 127.0.5.145\nalias = after!\n"));
    QFile file(zavd.configPath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    zavd.signal(SIGHUP);
    QVERIFY(!zavd.waitForLine(QStringLiteral("^<6>reloaded: 1 modules$")).isNull());
    // The alias changed: the module restarts with it.
    QVERIFY(!sim.waitForLine(QStringLiteral("^RX END$")).isNull());
    QVERIFY(!sim.waitForLine(QStringLiteral("^CONNECT 2 ")).isNull());
}

void TestServiceFleet::terminateSaysEndToEveryModule() {
    SimProcess a(QStringLiteral("127.0.5.151"));
    SimProcess b(QStringLiteral("127.0.5.152"));
    for (SimProcess* sim : {&a, &b})
        QVERIFY2(sim->start(), qPrintable(sim->errorText()));
    ZavdProcess zavd(dir_.path());
    // Started with a soft file limit below the hard one, which it raises.
    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (!prlimit.isEmpty())
        zavd.setLauncher({prlimit, QStringLiteral("--nofile=256:2048")});
    QVERIFY(zavd.writeConfig("[module.a]\naddress = 127.0.5.151\n"
                             "[module.b]\naddress = 127.0.5.152\n"
                             "[module.gone]\naddress = 127.0.5.153\n"));
    QVERIFY2(zavd.start(), qPrintable(zavd.errorText()));
    for (SimProcess* sim : {&a, &b})
        QVERIFY(!sim->waitForLine(QStringLiteral("^RX GETSTP100000$"), 30000).isNull());

    if (!prlimit.isEmpty()) {
        QFile limits(QStringLiteral("/proc/%1/limits").arg(zavd.process().processId()));
        QVERIFY(limits.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(limits.readAll());
        QVERIFY2(QRegularExpression(QStringLiteral("Max open files +2048 +2048 "))
                     .match(text)
                     .hasMatch(),
                 qPrintable(text));
    }

    // How soon it ends is the MQTT session's bounded goodbye (test_mqttbroker); a wall
    // clock here would measure the machine's load.
    zavd.signal(SIGTERM);
    QVERIFY(zavd.process().waitForFinished(30000));
    QCOMPARE(zavd.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(zavd.process().exitCode(), 0);
    for (SimProcess* sim : {&a, &b})
        QVERIFY(!sim->waitForLine(QStringLiteral("^RX END$"), 30000).isNull());
    QVERIFY(!zavd.waitForLine(QStringLiteral("^<6>zavd stopped$"), 30000).isNull());
}

QTEST_GUILESS_MAIN(TestServiceFleet)
#include "test_service_fleet.moc"
