// The "History" page of the preferences: the days kept read "1 day" / "N days", and a
// shorter retention that deletes the module's day files asks first; No saves nothing
// and keeps the dialog open.
#include "config/frmPreferences.h"
#include "core/HistorySettings.h"
#include "history/Retention.h"
#include "support/MsgBoxRecorder.h"

#include <QDate>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Creates an empty file named from the module number and the ISO date that many days back; module
// 1 with 0 gives ZAV1_ and today's date. QVERIFY returns from this helper alone, so a failure is
// recorded while the caller goes on.
void writeDayFile(const QString& folder, int module, int daysAgo) {
    QFile file(QStringLiteral("%1/ZAV%2_%3.csv")
                   .arg(folder)
                   .arg(module)
                   .arg(QDate::currentDate().addDays(-daysAgo).toString(Qt::ISODate)));
    QVERIFY(file.open(QIODevice::WriteOnly));
}
} // namespace

class TestHistoryPage : public QObject {
    Q_OBJECT
private slots:
    // Runs before each data row too, so a retention saved by one row doesn't reach the next. The
    // No row expects to find these 30 days unchanged.
    void init() { settings::HistorySettings{true, 30}.write(); }

    void daysReadAsCounted_data() {
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one") << 1 << "1 day";
        QTest::newRow("two") << 2 << "2 days";
        QTest::newRow("none kept") << 0 << "keep all";
        QTest::newRow("many") << 90 << "90 days";
    }
    void daysReadAsCounted() {
        QFETCH(int, days);
        QFETCH(QString, shown);
        // From the store as well as typed.
        settings::HistorySettings{true, days}.write();
        HistoryPreferencesPage page(QDir::tempPath(), {});
        auto* spin = page.findChild<QSpinBox*>(QStringLiteral("spinHistoryDays"));
        QCOMPARE(spin->text(), shown);
        // setValue with the value already held changes nothing, so the box is moved away first: 1
        // goes to 2 and back, 90 goes to 1 and back.
        spin->setValue(days == 1 ? 2 : 1);
        spin->setValue(days);
        QCOMPARE(spin->text(), shown);
    }

    void deletionAskedFirst_data() {
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("question"); // empty: none asked
        // The module's files are 10, 5 and 2 days old. Older than 3 days are the first two; a
        // limit of 7 leaves one and a limit of 1 takes all three.
        QTest::newRow("shorter, No") << 3 << false << "This deletes 2 day files older than 3 days.";
        QTest::newRow("shorter, Yes") << 3 << true << "This deletes 2 day files older than 3 days.";
        QTest::newRow("one file") << 7 << true << "This deletes 1 day file older than 7 days.";
        QTest::newRow("one day") << 1 << true << "This deletes 3 day files older than 1 day.";
        QTest::newRow("none past it") << 20 << true << "";
        // Zero is no cutoff: taken as one, it would expire all three past files.
        QTest::newRow("keep all") << 0 << true << "";
        QTest::newRow("unchanged") << 30 << true << "";
    }
    void deletionAskedFirst() {
        QFETCH(int, days);
        QFETCH(bool, yes);
        QFETCH(QString, question);
        QTemporaryDir folder;
        // The module's past days; another module's and today's are not its to count.
        for (const int daysAgo : {10, 5, 2})
            writeDayFile(folder.path(), 1, daysAgo);
        // If the count ignored the module number, this file would turn the 2 of the 3-day rows
        // into 3.
        writeDayFile(folder.path(), 2, 10);
        writeDayFile(folder.path(), 1, 0);

        MsgBoxRecorder boxes;
        boxes.onBox = [yes](const MsgBoxCall& call) {
            QVERIFY(call.answer);
            *call.answer = yes;
        };
        QPointer dialog = new frmPreferences(folder.path(), [&folder](int keepDays) {
            return history::countExpiredDayFiles(folder.path(), 1, QDate::currentDate(), keepDays);
        });
        dialog->show();
        dialog->findChild<QSpinBox*>(QStringLiteral("spinHistoryDays"))->setValue(days);
        dialog->findChild<QPushButton*>(QStringLiteral("cmdPreferencesOK"))->click();

        QCOMPARE(boxes.texts, question.isEmpty() ? QStringList{} : QStringList{question});
        if (!question.isEmpty())
            QCOMPARE(boxes.calls.at(0).icon, MsgIcon::Question);
        QCOMPARE(settings::HistorySettings::read().days, yes ? days : 30);
        // Accepting hides the dialog at once, but its own deletion waits for the event loop, which
        // hasn't run yet, so the pointer still holds.
        QCOMPARE(dialog->isVisible(), !yes);
        // The page only asks: the recorder deletes.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 5);
        // After No the dialog is still open and has to be deleted here, before the folder its
        // callback refers to goes out of scope.
        delete dialog;
    }
};

QTEST_MAIN(TestHistoryPage)
#include "test_historypage.moc"
