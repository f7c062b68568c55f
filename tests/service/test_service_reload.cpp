// zavd polling a fleet of emulated modules (zav-sim --count, 127.0.80.1 on) through a
// reload that restarts half of them: the other half keep their cycle period.
#include "ZavdProcess.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <map>
#include <sys/resource.h>

namespace {
constexpr int Modules = 200;
constexpr int Changed = Modules / 2; // the first ones
const QString First = QStringLiteral("127.0.80.1");

QString addressOf(int i) {
    return QHostAddress(QHostAddress(First).toIPv4Address() + quint32(i)).toString();
}

// What each module of the emulator saw, from its traffic file: its cycle starts and
// whether it was told "END".
struct Traffic {
    std::map<QString, QList<QDateTime>> starts;
    std::map<QString, int> ends;
    int listening = 0;
};

Traffic read(const QString& path) {
    Traffic traffic;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return traffic;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QList<QByteArray> words = raw.split(' ');
        if (words.size() < 3)
            continue;
        const QString module = QString::fromLatin1(words.at(1));
        if (words.at(2) == "LISTEN")
            ++traffic.listening;
        else if (words.size() == 4 && words.at(2) == "RX" && words.at(3) == "GETSWT100000")
            traffic.starts[module]
                << QDateTime::fromString(QString::fromLatin1(words.at(0)), Qt::ISODateWithMs);
        else if (words.size() == 4 && words.at(2) == "RX" && words.at(3) == "END")
            ++traffic.ends[module];
    }
    return traffic;
}

QByteArray config(const QString& changedAlias) {
    QByteArray text;
    for (int i = 0; i < Modules; ++i)
        text += QStringLiteral("[module.m%1]\naddress = %2\nalias = %3\n")
                    .arg(i, 3, 10, QLatin1Char('0'))
                    .arg(addressOf(i), i < Changed ? changedAlias : QStringLiteral("same"))
                    .toUtf8();
    return text;
}
} // namespace

class TestServiceReload : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void untouchedModulesKeepTheirPeriod();
};

void TestServiceReload::initTestCase() {
    // Two sockets a module on the emulator's side.
    rlimit limit{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &limit) == 0);
    limit.rlim_cur = limit.rlim_max;
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &limit) == 0);
    QVERIFY2(limit.rlim_cur >= rlim_t(3) * Modules, "the hard limit of open files is too low");
}

void TestServiceReload::untouchedModulesKeepTheirPeriod() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A history folder with much in it: each module's start looks through it.
    const QString history = dir.filePath(QStringLiteral("history"));
    QVERIFY(QDir().mkpath(history));
    for (int i = 0; i < 30000; ++i)
        QVERIFY(QFile(QStringLiteral("%1/other%2_ZAV1_2026-12-01.csv").arg(history).arg(i))
                    .open(QIODevice::WriteOnly));

    const QString trafficPath = dir.filePath(QStringLiteral("traffic.log"));
    QProcess sim;
    sim.setStandardOutputFile(trafficPath);
    sim.start(
        qEnvironmentVariable("ZAV_BUILD_DIR") + QStringLiteral("/zav-sim"),
        {QStringLiteral("--listen"), First, QStringLiteral("--count"), QString::number(Modules)});
    QVERIFY(sim.waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([&] { return read(trafficPath).listening == Modules; }, 30000));

    ZavdProcess zavd(dir.path());
    QVERIFY(zavd.writeConfig(config(QStringLiteral("before"))));
    QVERIFY2(zavd.start(), qPrintable(zavd.errorText()));
    // Each module from `from` on this number of cycle starts or more.
    const auto cycled = [&](int from, qsizetype atLeast) {
        const Traffic traffic = read(trafficPath);
        for (int i = from; i < Modules; ++i) {
            const auto it = traffic.starts.find(addressOf(i));
            if (it == traffic.starts.end() || it->second.size() < atLeast)
                return false;
        }
        return true;
    };
    QVERIFY(QTest::qWaitFor([&] { return cycled(0, 3); }, 60000));

    QVERIFY(zavd.writeConfig(config(QStringLiteral("after"))));
    zavd.signal(SIGHUP);
    QVERIFY(!zavd.waitForLine(QStringLiteral("^<6>reloaded: %1 modules$").arg(Modules), 60000)
                 .isNull());
    const qsizetype before = read(trafficPath).starts.at(addressOf(Modules - 1)).size();
    QVERIFY(QTest::qWaitFor([&] { return cycled(Changed, before + 3); }, 60000));
    zavd.signal(SIGTERM);
    QVERIFY(zavd.process().waitForFinished(30000));
    QVERIFY(!zavd.waitForLine(QStringLiteral("^<6>zavd stopped$")).isNull());
    // The emulator's last lines may still be on their way to its file.
    const auto endsSeen = [&] {
        int n = 0;
        for (const auto& [module, ends] : read(trafficPath).ends)
            n += ends;
        return n;
    };
    [[maybe_unused]] const bool all =
        QTest::qWaitFor([&] { return endsSeen() >= Modules + Changed; }, 10000);
    sim.kill();
    sim.waitForFinished(5000);

    const Traffic traffic = read(trafficPath);
    for (int i = 0; i < Modules; ++i) {
        const QString module = addressOf(i);
        const QList<QDateTime>& starts = traffic.starts.at(module);
        // The changed ones were restarted: "END" at the reload and at the end.
        const auto ends = traffic.ends.find(module);
        QVERIFY2((ends == traffic.ends.end() ? 0 : ends->second) == (i < Changed ? 2 : 1),
                 qPrintable(module));
        if (i < Changed)
            continue;
        // Nine ticks of 500 ms from one start to the next, through the reload too.
        std::vector<qint64> gaps;
        for (qsizetype k = 1; k < starts.size(); ++k)
            gaps.push_back(starts.at(k - 1).msecsTo(starts.at(k)));
        std::vector<qint64> sorted = gaps;
        std::sort(sorted.begin(), sorted.end());
        const qint64 median = sorted.at(sorted.size() / 2);
        QVERIFY2(sorted.back() <= median + median / 10,
                 qPrintable(QStringLiteral("%1: a gap of %2 ms, the period %3 ms")
                                .arg(module)
                                .arg(sorted.back())
                                .arg(median)));
    }
}

QTEST_GUILESS_MAIN(TestServiceReload)
#include "test_service_reload.moc"
