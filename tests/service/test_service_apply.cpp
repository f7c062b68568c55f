// How the fleet takes a new configuration: over later passes of the event loop, first
// the modules that go, then those that start; a second configuration before the first
// is done is held against the running set as it then stands.
#include "alarms/AlarmClock.h"
#include "service/Fleet.h"
#include "service/Journal.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <utility>

namespace {
// The journal's lines, from a file in memory.
class Lines {
public:
    Lines() : file_(std::tmpfile()), journal_(file_) {}
    ~Lines() { std::fclose(file_); }
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;

    Journal& journal() { return journal_; }
    QStringList all() const {
        std::fflush(file_);
        std::rewind(file_);
        QByteArray bytes;
        char buffer[512];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
            bytes.append(buffer, qsizetype(got));
        return QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    std::FILE* file_;
    Journal journal_;
};

// Modules by node and alias; none is ever ticked, so none connects.
ServiceConfig configOf(const QList<std::pair<QString, QString>>& modules, int historyDays = 90) {
    static const QTemporaryDir history;
    ServiceConfig config;
    config.historyDir = history.path();
    config.historyDays = historyDays;
    int n = 0;
    for (const auto& [node, alias] : modules) {
        ModuleConfig m;
        m.node = node;
        m.alias = alias;
        m.address = QStringLiteral("127.0.5.%1").arg(200 + n++);
        config.modules << m;
    }
    return config;
}

// The lines after the first `from`, without the level.
QStringList since(const QStringList& lines, qsizetype from) {
    QStringList out;
    for (qsizetype i = from; i < lines.size(); ++i)
        out << lines.at(i).mid(3);
    return out;
}
} // namespace

class TestServiceApply : public QObject {
    Q_OBJECT
private slots:
    void goingFirstThenStarting();
    void laterConfigurationTakesOver();
    void untouchedModulesLetTheOldReadingGo();
};

void TestServiceApply::goingFirstThenStarting() {
    Lines lines;
    SystemAlarmClock clock;
    Fleet fleet(lines.journal(), clock);
    fleet.apply(configOf({{"a", "A"}, {"b", "B"}, {"c", "C"}}), {});
    fleet.settle();
    QCOMPARE(fleet.size(), 3);
    qsizetype before = lines.all().size();

    // Each signal with the number of lines written by then.
    QStringList heard;
    connect(&fleet, &Fleet::left, this,
            [&] { heard << QStringLiteral("left %1").arg(lines.all().size() - before); });
    connect(&fleet, &Fleet::applied, this,
            [&] { heard << QStringLiteral("applied %1").arg(lines.all().size() - before); });
    QSignalSpy applied(&fleet, &Fleet::applied);
    // b changes, c goes, d comes: none of it before the event loop runs.
    fleet.apply(configOf({{"a", "A"}, {"b", "B2"}, {"d", "D"}}), {});
    QCOMPARE(lines.all().size(), before);
    QCOMPARE(fleet.size(), 3);
    QVERIFY(fleet.module(QStringLiteral("c")));

    QVERIFY(applied.wait(10000));
    QCOMPARE(fleet.module(QStringLiteral("b"))->module().alias, QStringLiteral("B2"));
    QVERIFY(!fleet.module(QStringLiteral("c")));
    QVERIFY(fleet.module(QStringLiteral("d")));
    QCOMPARE(since(lines.all(), before),
             (QStringList{"b: restarted with its new settings", "c: removed",
                          "b: watching 127.0.5.201", "d: watching 127.0.5.202"}));
    QCOMPARE(heard, (QStringList{"left 2", "applied 4"}));

    // What every module shares restarts them all, all gone before any starts again.
    before = lines.all().size();
    heard.clear();
    fleet.apply(configOf({{"a", "A"}, {"b", "B2"}, {"d", "D"}}, 7), {});
    QVERIFY(applied.wait(10000));
    QCOMPARE(
        since(lines.all(), before),
        (QStringList{"a: restarted with its new settings", "b: restarted with its new settings",
                     "d: restarted with its new settings", "a: watching 127.0.5.200",
                     "b: watching 127.0.5.201", "d: watching 127.0.5.202"}));
    QCOMPARE(heard, (QStringList{"left 3", "applied 6"}));
}

void TestServiceApply::laterConfigurationTakesOver() {
    Lines lines;
    SystemAlarmClock clock;
    Fleet fleet(lines.journal(), clock);
    const ServiceConfig first = configOf({{"a", "A"}, {"b", "B"}});
    fleet.apply(first, {});
    fleet.settle();
    qsizetype before = lines.all().size();

    // A change undone before it was carried out leaves the modules as they run.
    QSignalSpy applied(&fleet, &Fleet::applied);
    fleet.apply(configOf({{"a", "A2"}, {"c", "C"}}), {});
    fleet.apply(first, {});
    QVERIFY(applied.wait(10000));
    QCOMPARE(applied.count(), 1);
    QCOMPARE(fleet.size(), 2);
    QCOMPARE(lines.all().size(), before);

    // Half done (a has gone, nothing started yet) when the next comes: a starts with
    // the later settings only, b, untouched by the first, restarts for the second.
    const ServiceConfig third = configOf({{"a", "A3"}, {"b", "B3"}});
    bool once = true;
    connect(&fleet, &Fleet::left, this, [&] {
        if (std::exchange(once, false))
            fleet.apply(third, {});
    });
    fleet.apply(configOf({{"a", "A2"}, {"b", "B"}}), {});
    QVERIFY(applied.wait(10000));
    QCOMPARE(applied.count(), 2);
    QCOMPARE(
        since(lines.all(), before),
        (QStringList{"a: restarted with its new settings", "b: restarted with its new settings",
                     "a: watching 127.0.5.200", "b: watching 127.0.5.201"}));
    QCOMPARE(fleet.module(QStringLiteral("a"))->module().alias, QStringLiteral("A3"));
    QCOMPARE(fleet.module(QStringLiteral("b"))->module().alias, QStringLiteral("B3"));
}

// A module a reload leaves running takes the new reading of the file: the old one, every
// module's settings in it, goes instead of staying for as long as the module runs.
void TestServiceApply::untouchedModulesLetTheOldReadingGo() {
    Lines lines;
    SystemAlarmClock clock;
    Fleet fleet(lines.journal(), clock);
    fleet.apply(configOf({{"a", "A"}, {"b", "B"}}), {});
    fleet.settle();
    const std::weak_ptr<const ServiceConfig> first =
        fleet.module(QStringLiteral("a"))->shared().config;
    QVERIFY(!first.expired());
    // The texts it runs with, not an equal copy from the new reading.
    const QChar* alias = fleet.module(QStringLiteral("a"))->module().alias.constData();

    QSignalSpy applied(&fleet, &Fleet::applied);
    fleet.apply(configOf({{"a", "A"}, {"b", "B2"}}), {});
    QVERIFY(applied.wait(10000));
    QVERIFY(first.expired());
    const ModuleRunner* a = fleet.module(QStringLiteral("a"));
    QCOMPARE(a->shared().config, fleet.module(QStringLiteral("b"))->shared().config);
    QCOMPARE(a->module().alias, QStringLiteral("A"));
    QCOMPARE(a->module().alias.constData(), alias);
    QCOMPARE(a->module().address, QStringLiteral("127.0.5.200"));
}

QTEST_GUILESS_MAIN(TestServiceApply)
#include "test_service_apply.moc"
