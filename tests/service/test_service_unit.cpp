// The service as cmake --install lays it out: the unit names the installed program and
// configuration, systemd accepts the unit, the example configuration passes the check,
// and a second install keeps a configuration already there.
#include "support/MissingTool.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The -1 stands for a program that gave no exit code of its own, so a check for 0 fails on it too.
struct Run {
    int exitCode = -1;
    QString output;
};

// Waits up to 60 seconds. A program that cannot start, crashes or runs too long comes back as -1
// with Qt's error text in place of its output. Error output is merged into the normal output, so a
// failed check can print both.
Run run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, process.errorString()};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

// Installs only the zavd component, under the given prefix. ZAV_CMAKE may name another cmake, but
// ZAV_BUILD_DIR has no fallback and must be set in the test's environment.
Run installService(const QString& prefix) {
    return run(qEnvironmentVariable("ZAV_CMAKE", QStringLiteral("cmake")),
               {QStringLiteral("--install"), qEnvironmentVariable("ZAV_BUILD_DIR"),
                QStringLiteral("--component"), QStringLiteral("zavd"), QStringLiteral("--prefix"),
                prefix});
}

// A file that cannot be opened reads as empty, so callers that need the file check for an empty
// text.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

class TestServiceUnit : public QObject {
    Q_OBJECT

private slots:
    void installedUnit();
};

// The systemd checks come last because QSKIP leaves the function: without systemd-analyze, the
// layout, the example configuration and the second install have still been tested.
void TestServiceUnit::installedUnit() {
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("with blank"));
    const Run first = installService(prefix);
    QVERIFY2(first.exitCode == 0, qPrintable(first.output));

    const QString unitPath = prefix + QStringLiteral("/lib/systemd/system/zavd.service");
    const QString unit = readAll(unitPath);
    QVERIFY2(!unit.isEmpty(), qPrintable(unitPath));
    const QString conf = prefix + QStringLiteral("/etc/zav/zavd.conf");
    // Quoted, as the prefix has a blank.
    QVERIFY2(unit.contains(
                 QStringLiteral("\nExecStart=\"%1/bin/zavd\" --config \"%2\"\n").arg(prefix, conf)),
             qPrintable(unit));
    // Unlike the command line in ExecStart, the credential's path is expected without quotes,
    // blank included.
    QVERIFY(unit.contains(
        QStringLiteral("\nLoadCredential=mqtt-password:%1/etc/zav/mqtt-password\n").arg(prefix)));
    // The mask keeps the group and other digits of Qt's permission flags. Mode 0640 would leave
    // 0x0040 and fail, while 0600 leaves nothing.
    QCOMPARE(QFile::permissions(prefix + QStringLiteral("/etc/zav/mqtt-password")) & 0x0077,
             QFileDevice::Permissions());

    const Run check = run(prefix + QStringLiteral("/bin/zavd"),
                          {QStringLiteral("--config"), conf, QStringLiteral("--check")});
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));
    // The count is that of the installed example configuration, so adding or removing a module
    // there changes this text.
    QVERIFY(check.output.contains(QStringLiteral("ok, 3 modules")));

    // An administrator's configuration survives the next install.
    QFile edited(conf);
    QVERIFY(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
    edited.write("[module.own]\naddress = 127.0.5.181\n");
    // Closing writes the buffered text out before the second install meets the file.
    edited.close();
    const Run second = installService(prefix);
    QVERIFY2(second.exitCode == 0, qPrintable(second.output));
    QCOMPARE(readAll(conf), QStringLiteral("[module.own]\naddress = 127.0.5.181\n"));

    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        QSKIP("systemd-analyze not found: the unit itself is not verified");
    const Run verify = run(analyze, {QStringLiteral("verify"), unitPath});
    // Judged by whether the output names this unit, not by the exit code, so complaints about
    // other units do not fail the test.
    QVERIFY2(!verify.output.contains(QStringLiteral("zavd.service")), qPrintable(verify.output));

    // systemd's own rating of the sandbox (0 best, 10 worst) stays at 1.5 or below.
    const Run security =
        run(analyze, {QStringLiteral("security"), QStringLiteral("--offline=true"), unitPath});
    const QRegularExpressionMatch level =
        QRegularExpression(QStringLiteral("Overall exposure level for \\S+: ([0-9.]+)"))
            .match(security.output);
    // Needed before the number is read: without a match the captured text is empty, converts to 0
    // and would pass the limit below.
    QVERIFY2(level.hasMatch(), qPrintable(security.output));
    QVERIFY2(level.captured(1).toDouble() <= 1.5, qPrintable(security.output));
}

QTEST_GUILESS_MAIN(TestServiceUnit)
#include "test_service_unit.moc"
