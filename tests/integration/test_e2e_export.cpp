// The value export of the real main window while it polls the emulator: its errors
// land in the event log on every tick, and measuring goes on regardless.
#include "integration/Traffic.h"
#include "integration/WindowRig.h"
#include "support/SimProcess.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
#include <QtTest>

namespace {
// The trap's two lines, counted as pairs; anything else after the start lines is
// returned in `stray`.
int trapPairs(const QStringList& texts, const QString& trapName, const QRegularExpression& bracket,
              QStringList& stray) {
    int pairs = 0;
    stray.clear();
    for (qsizetype i = 3; i < texts.size(); ++i) {
        if (texts.at(i) == trapName && i + 1 < texts.size() &&
            bracket.match(texts.at(i + 1)).hasMatch()) {
            ++pairs;
            ++i;
        } else if (i + 1 < texts.size() || texts.at(i) != trapName) {
            stray << texts.at(i); // a trap name still waiting for its second line is fine
        }
    }
    return pairs;
}

void startExport(const WindowRig& rig, const QString& interval) {
    rig.find<QLineEdit>(QStringLiteral("txtInterval"))->setText(interval);
    rig.find<QCheckBox>(QStringLiteral("chINI"))->setChecked(true);
}
} // namespace

class TestE2eExport : public QObject {
    Q_OBJECT
private slots:
    void intervalThatIsNoNumber();
    void exportFileThatCannotBeWritten();
};

void TestE2eExport::intervalThatIsNoNumber() {
    SimProcess sim(QStringLiteral("127.0.0.123"));
    WindowRig rig(sim);
    QVERIFY2(rig.startError().isEmpty(), qPrintable(rig.startError()));

    startExport(rig, QStringLiteral("7500 ticks"));
    const QRegularExpression mismatch(QStringLiteral("^\\[13\\] Type mismatch$"));
    QStringList stray;
    // Every tick, not now and then: six ticks take three seconds.
    QTRY_VERIFY_WITH_TIMEOUT(
        trapPairs(rig.eventLog(), QStringLiteral("Timer Sub"), mismatch, stray) >= 6, 6000);
    QVERIFY2(stray.isEmpty(), qPrintable(stray.join(u'\n')));

    sim.skipSeen();
    const qsizetype failing = sim.lines().size();
    QTRY_VERIFY_WITH_TIMEOUT(traffic::measuring(sim.lines(), failing), 5000);
    // A cycle can complete within a tick or two: the traps go on meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(
        trapPairs(rig.eventLog(), QStringLiteral("Timer Sub"), mismatch, stray) >= 8, 3000);
    QVERIFY2(stray.isEmpty(), qPrintable(stray.join(u'\n')));
}

void TestE2eExport::exportFileThatCannotBeWritten() {
    SimProcess sim(QStringLiteral("127.0.0.124"));
    WindowRig rig(sim);
    QVERIFY2(rig.startError().isEmpty(), qPrintable(rig.startError()));
    QVERIFY(QDir(rig.folder).mkdir(QStringLiteral("Value.ini")));

    // Past an interval of 5 every tick writes the file.
    startExport(rig, QStringLiteral("5"));
    const QRegularExpression fileError(QStringLiteral("^\\[75\\] \\S"));
    QStringList stray;
    QTRY_VERIFY_WITH_TIMEOUT(
        trapPairs(rig.eventLog(), QStringLiteral("iniwrite Sub"), fileError, stray) >= 4, 8000);
    QVERIFY2(stray.isEmpty(), qPrintable(stray.join(u'\n')));
    // The tick goes on after the failed write.
    QVERIFY(rig.screenLog().contains(QStringLiteral("INI Write ausgeführt")));

    sim.skipSeen();
    const qsizetype failing = sim.lines().size();
    QTRY_VERIFY_WITH_TIMEOUT(traffic::measuring(sim.lines(), failing), 5000);
    QVERIFY(QFileInfo(rig.filePath("Value.ini")).isDir());
}

QTEST_MAIN(TestE2eExport)
#include "test_e2e_export.moc"
