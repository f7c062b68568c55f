// zavd over a history folder of many modules' days: it comes up and ends without
// waiting on the folder, deletes past the retention only what is each module's own,
// compresses the finished days, and a reload with a shorter retention deletes more.
#include "ZavdProcess.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int Modules = 200;
constexpr int Days = 100;

QString node(int i) {
    return QStringLiteral("m%1").arg(i);
}

QByteArray config(const QString& history, int keepDays) {
    QByteArray text;
    for (int i = 0; i < Modules; ++i)
        // Nothing listens there: the modules stay unreachable and write no day file.
        text += QStringLiteral("[module.%1]\naddress = 127.0.28.%2\n")
                    .arg(node(i))
                    .arg(1 + i % 250)
                    .toUtf8();
    return text + "[history]\ndir = " + history.toUtf8() +
           "\ndays = " + QByteArray::number(keepDays) + "\n";
}
} // namespace

class TestServiceHistory : public QObject {
    Q_OBJECT

private slots:
    void retentionOverAFolderOfManyModules();
};

void TestServiceHistory::retentionOverAFolderOfManyModules() {
    QTemporaryDir dir;
    const QString history = dir.filePath(QStringLiteral("history"));
    QVERIFY(QDir().mkpath(history));
    const QDate today = QDate::currentDate();
    const auto touch = [&history](const QString& name) {
        QFile file(history + u'/' + name);
        return file.open(QIODevice::WriteOnly) && file.write("x\n") == 2;
    };
    for (int i = 0; i < Modules; ++i)
        for (int d = 1; d <= Days; ++d)
            QVERIFY(touch(QStringLiteral("%1_ZAV1_%2.csv")
                              .arg(node(i), today.addDays(-d).toString(Qt::ISODate))));
    // A module no longer configured and a file that is no store's stay.
    const QString old = today.addDays(-Days).toString(Qt::ISODate);
    const QStringList foreign{QStringLiteral("gone_ZAV1_%1.csv").arg(old),
                              QStringLiteral("m1_ZAV1_%1.csv.bak").arg(old)};
    for (const QString& name : foreign)
        QVERIFY(touch(name));

    const auto fileOf = [&](int i, int daysAgo) {
        return QStringLiteral("%1/%2_ZAV1_%3.csv")
            .arg(history, node(i), today.addDays(-daysAgo).toString(Qt::ISODate));
    };
    const auto there = [&](int i, int daysAgo) {
        return QFile::exists(fileOf(i, daysAgo)) || QFile::exists(fileOf(i, daysAgo) + ".gz");
    };
    // The day keepDays before today stays, compressed, the one before it goes; today's
    // file is the store's own, yesterday's is left to its store.
    const auto allPrunedTo = [&](int keepDays) {
        for (int i = 0; i < Modules; ++i)
            if (there(i, keepDays + 1) || !QFile::exists(fileOf(i, keepDays) + ".gz") ||
                !QFile::exists(fileOf(i, 1)))
                return false;
        return true;
    };

    ZavdProcess zavd(dir.path());
    QVERIFY(zavd.writeConfig(config(history, 90)));
    QVERIFY2(zavd.start(), qPrintable(zavd.errorText()));
    // Thousands of files synced and renamed: beside a busy disk this takes minutes.
    QTRY_VERIFY_WITH_TIMEOUT(allPrunedTo(90), 240000);
    QCOMPARE(QDir(history).entryList({QStringLiteral("m7_ZAV1_*.csv.gz")}, QDir::Files).size(), 89);

    QVERIFY(zavd.writeConfig(config(history, 30)));
    zavd.signal(SIGHUP);
    QVERIFY(!zavd.waitForLine(QStringLiteral("^<6>reloaded: 200 modules$")).isNull());
    QTRY_VERIFY_WITH_TIMEOUT(allPrunedTo(30), 240000);
    for (const QString& name : foreign)
        QVERIFY2(QFile::exists(history + u'/' + name), qPrintable(name));

    zavd.signal(SIGTERM);
    QVERIFY(zavd.process().waitForFinished(30000));
    QCOMPARE(zavd.process().exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestServiceHistory)
#include "test_service_history.moc"
