/*
 * Drives the alarm settings page through its widgets and checks what lands in the settings store,
 * which the tests open themselves through QSettings. Data goes both ways: a new page fills its
 * boxes from the store, and apply() checks them, writes all or nothing, and emits applied. The
 * tests use the page or AlarmSettings directly, except refusedAtOkAndEnter, which puts the page in
 * the preferences dialog to cover focus and key handling. init() empties the Alarms group first,
 * so a key found later was written by the test at hand.
 */
#include "config/AlarmsPage.h"
#include "config/frmPreferences.h"
#include "support/MsgBoxRecorder.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

// The "Alarms" page against the settings store of this test's own home.
namespace {

// A QSettings cannot be copied; returning it by value works because the object is built directly
// in the caller. Each call gives a new instance, and instances on the same file within one process
// see each other's changes.
QSettings store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ZAV"),
                     QStringLiteral("ZAV"));
}

QString stored(const QString& key) {
    // An absent key yields an empty string, so tests that need to prove absence use contains()
    // instead.
    return store().value(QStringLiteral("Alarms/") + key).toString();
}

// Aborts the whole program on a wrong name, so callers may dereference the result without a check.
// The type is part of the lookup: a name found on another class does not count.
template <typename T> T* find(const QWidget& page, const char* name) {
    T* w = page.findChild<T*>(QLatin1String(name));
    if (!w)
        qFatal("no %s on the page", name);
    return w;
}

// Replaces a box's text as typed, leaving it to the box what it takes.
void type(QAbstractSpinBox* box, const QString& text) {
    QLineEdit* edit = box->findChild<QLineEdit*>();
    edit->selectAll();
    // Typing an empty text sends no key at all, so the selected text has to be deleted explicitly.
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

} // namespace

class TestAlarmsPage : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row. It takes out the stored group but leaves
    // the default locale alone, which is why roundTripThroughTheStore puts that back itself.
    void init() {
        QSettings s = store();
        s.remove(QStringLiteral("Alarms"));
        s.sync();
    }

    void showsDefaultsWithoutAStore() {
        // The argument is the unit code, 0 for Celsius as in marginInTheDisplayUnit_data. The
        // constructor already loads, so no load() call is needed before looking at the boxes.
        const AlarmsPage page(0);
        QCOMPARE(find<QSpinBox>(page, "spinUnreachableSeconds")->value(), 60);
        QCOMPARE(find<QSpinBox>(page, "spinReminderMinutes")->value(), 15);
        QVERIFY(find<QCheckBox>(page, "chkPlausibility")->isChecked());
        QCOMPARE(find<QDoubleSpinBox>(page, "spinPlausibilityMargin")->value(), 2.0);
        QVERIFY(!find<QCheckBox>(page, "chkSound")->isChecked());
    }

    void roundTripThroughTheStore() {
        // A desktop writing decimal commas must still store a point.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        {
            // Built after the locale change because a widget without a parent takes the default
            // locale at construction. The box then works with 2,5 while the store must get 2.5.
            AlarmsPage page(0);
            find<QSpinBox>(page, "spinUnreachableSeconds")->setValue(3600);
            find<QSpinBox>(page, "spinReminderMinutes")->setValue(0);
            find<QCheckBox>(page, "chkPlausibility")->setChecked(false);
            find<QDoubleSpinBox>(page, "spinPlausibilityMargin")->setValue(2.5);
            find<QCheckBox>(page, "chkSound")->setChecked(true);
            find<QSpinBox>(page, "spinFlappingSwitches")->setValue(8);
            find<QSpinBox>(page, "spinFlappingMinutes")->setValue(30);
            find<QSpinBox>(page, "spinPausedMinutes")->setValue(15);
            QSignalSpy applied(&page, &AlarmsPage::applied);
            QVERIFY(page.apply());
            QCOMPARE(applied.count(), 1);
            QCOMPARE(applied.at(0).at(0).value<AlarmSettings>().unreachableSeconds, 3600);
        }
        QLocale::setDefault(QLocale::c());
        QCOMPARE(stored("UnreachableSeconds"), QStringLiteral("3600"));
        QCOMPARE(stored("ReminderMinutes"), QStringLiteral("0"));
        QCOMPARE(stored("Plausibility"), QStringLiteral("0"));
        QCOMPARE(stored("PlausibilityMargin"), QStringLiteral("2.5"));
        QCOMPARE(stored("Sound"), QStringLiteral("1"));
        QCOMPARE(stored("FlappingSwitches"), QStringLiteral("8"));
        QCOMPARE(stored("FlappingMinutes"), QStringLiteral("30"));
        QCOMPARE(stored("PausedMinutes"), QStringLiteral("15"));

        QStringList lines;
        const AlarmSettings read = AlarmSettings::read([&](const QString& l) { lines << l; });
        // The callback gets a line for a stored value that is refused; none here means that the
        // reader accepts what apply() wrote.
        QVERIFY(lines.isEmpty());
        QCOMPARE(read.plausibilityMarginCelsius, 2.5);

        const AlarmsPage again(0);
        QCOMPARE(find<QSpinBox>(again, "spinUnreachableSeconds")->value(), 3600);
        QCOMPARE(find<QSpinBox>(again, "spinReminderMinutes")->value(), 0);
        QVERIFY(!find<QCheckBox>(again, "chkPlausibility")->isChecked());
        // With the check switched off the margin box is disabled, yet it still loads and keeps its
        // 2.5.
        QVERIFY(!find<QDoubleSpinBox>(again, "spinPlausibilityMargin")->isEnabled());
        QCOMPARE(find<QDoubleSpinBox>(again, "spinPlausibilityMargin")->value(), 2.5);
        QVERIFY(find<QCheckBox>(again, "chkSound")->isChecked());
        QCOMPARE(find<QSpinBox>(again, "spinFlappingSwitches")->value(), 8);
        QCOMPARE(find<QSpinBox>(again, "spinFlappingMinutes")->value(), 30);
        QCOMPARE(find<QSpinBox>(again, "spinPausedMinutes")->value(), 15);
    }

    void badStoredValueShowsItsDefault() {
        {
            QSettings s = store();
            s.setValue(QStringLiteral("Alarms/UnreachableSeconds"), QStringLiteral("5"));
            s.sync();
        }
        AlarmsPage page(0);
        QStringList lines;
        page.load([&](const QString& l) { lines << l; });
        QCOMPARE(find<QSpinBox>(page, "spinUnreachableSeconds")->value(), 60);
        // One line for the one bad value: the other keys are missing after init(), and a missing
        // key falls back to its default unreported.
        QCOMPARE(lines.size(), 1);
    }

    void outOfRangeRefused_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        // A box waits for more digits on these; OK must not quietly take the old value.
        QTest::newRow("seconds below") << "spinUnreachableSeconds"
                                       << "5"
                                       << "UnreachableSeconds";
        QTest::newRow("margin below") << "spinPlausibilityMargin"
                                      << "0.2"
                                      << "PlausibilityMargin";
        QTest::newRow("flapping switches below") << "spinFlappingSwitches"
                                                 << "1"
                                                 << "FlappingSwitches";
        QTest::newRow("paused minutes empty") << "spinPausedMinutes"
                                              << ""
                                              << "PausedMinutes";
    }
    void outOfRangeRefused() {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, key);
        AlarmsPage page(0);
        page.show();
        // Looked up by the common base class, so whole-number and decimal boxes share one test.
        // The temporary Latin-1 bytes live until the end of this statement, long enough for the
        // call.
        auto* spin = find<QAbstractSpinBox>(page, box.toLatin1().constData());
        type(spin, typed);
        QSignalSpy applied(&page, &AlarmsPage::applied);
        QVERIFY(!page.apply());
        QCOMPARE(applied.count(), 0);
        QVERIFY(!store().contains(QStringLiteral("Alarms/") + key));
        // The sound check box was valid, yet it is not stored either: one refused box holds back
        // the whole page.
        QVERIFY(!store().contains(QStringLiteral("Alarms/Sound")));
        QVERIFY(find<QLabel>(page, "lblAlarmsProblem")->isVisibleTo(&page));

        // Corrected, it goes through and the note goes away.
        type(spin, QStringLiteral("12"));
        // 12 fits all four rows: as seconds it is within 10 to 3600, as a margin within 0.5 to
        // 20.0 and stored without decimals.
        QVERIFY(page.apply());
        QCOMPARE(stored(key), QStringLiteral("12"));
        QVERIFY(!find<QLabel>(page, "lblAlarmsProblem")->isVisibleTo(&page));
    }

    // In the dialog the box puts its last value back on Enter, or when OK takes the
    // focus, before the page reads it: what was typed is refused all the same.
    void refusedAtOkAndEnter_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enter"); // else OK is clicked
        QTest::addColumn<QString>("range");
        const QString seconds = QStringLiteral("Module not reachable after: 10 to 3600 s");
        const QString reminder = QStringLiteral("Repeat every: 0 to 240 min (0: no reminders)");
        const QString margin = QStringLiteral("Margin: 0.5 to 20.0 °C");
        QTest::newRow("seconds below, Enter") << "spinUnreachableSeconds"
                                              << "5" << true << seconds;
        QTest::newRow("seconds below, OK") << "spinUnreachableSeconds"
                                           << "5" << false << seconds;
        // Past 240 the box takes no third digit; emptied, it waits for one.
        QTest::newRow("reminder empty, Enter") << "spinReminderMinutes"
                                               << "" << true << reminder;
        QTest::newRow("margin below, OK") << "spinPlausibilityMargin"
                                          << "0.2" << false << margin;
        QTest::newRow("margin below, Enter") << "spinPlausibilityMargin"
                                             << "0.2" << true << margin;
    }
    void refusedAtOkAndEnter() {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(bool, enter);
        QFETCH(QString, range);
        MsgBoxRecorder boxes;
        // The pointer turns null when the dialog deletes itself, which is how the end of the test
        // recognises an accepted OK.
        QPointer dialog = new frmPreferences(QDir::tempPath());
        auto* page = new AlarmsPage(0);
        dialog->addPage(page, QStringLiteral("Alarms"));
        find<QTabWidget>(*dialog, "tabPreferences")->setCurrentWidget(page);
        dialog->show();
        // Focus moves only within an active window, and the OK rows depend on the box losing focus
        // to the button.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto* spin = find<QAbstractSpinBox>(*page, box.toLatin1().constData());
        QLineEdit* edit = spin->findChild<QLineEdit*>();
        spin->setFocus();
        type(spin, typed);
        const auto confirm = [&] {
            if (enter)
                QTest::keyClick(edit, Qt::Key_Return);
            else
                QTest::mouseClick(find<QPushButton>(*dialog, "cmdPreferencesOK"), Qt::LeftButton);
        };
        confirm();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(boxes.texts, QStringList{range});
        QVERIFY(boxes.allCritical);
        QVERIFY(!store().contains(QStringLiteral("Alarms")));
        QVERIFY(edit->text().startsWith(typed)); // what is refused stays in view
        QCOMPARE(find<QLabel>(*page, "lblAlarmsProblem")->text(), range);

        // Refused again as long as it stands; corrected, it goes through and closes.
        confirm();
        QCOMPARE(boxes.texts.size(), 2);
        spin->setFocus();
        // 20 is allowed in each box used here, and is the very top of the margin's range.
        type(spin, QStringLiteral("20"));
        confirm();
        QTRY_VERIFY(!dialog);
        QCOMPARE(boxes.texts.size(), 2);
        QVERIFY(store().contains(QStringLiteral("Alarms/UnreachableSeconds")));
    }

    // A value chosen with the arrows after a refused one is what is taken.
    void arrowsAfterARefusedValue() {
        MsgBoxRecorder boxes;
        AlarmsPage page(0);
        page.show();
        auto* spin = find<QSpinBox>(page, "spinUnreachableSeconds");
        type(spin, QStringLiteral("5"));
        QVERIFY(!page.apply());
        // setValue and stepBy change the value without typing, so the refused 5 must be forgotten:
        // 60 plus one step gives the 61 that is stored.
        spin->setValue(60);
        spin->stepBy(1);
        QVERIFY(page.apply());
        QCOMPARE(stored("UnreachableSeconds"), QStringLiteral("61"));
        QCOMPARE(boxes.texts.size(), 1);
    }

    void writerRefusesOutOfRange() {
        AlarmSettings s;
        s.reminderMinutes = 241;
        QVERIFY(!AlarmSettings::write(s));
        s.reminderMinutes = 15;
        s.plausibilityMarginCelsius = 0.4;
        // reminderMinutes is valid again by now, so its absence below shows that the margin is
        // checked before anything is written.
        QVERIFY(!AlarmSettings::write(s));
        QVERIFY(!store().contains(QStringLiteral("Alarms/ReminderMinutes")));
    }

    // The margin is a temperature difference, so Fahrenheit scales by 1.8 without adding 32: 2.0
    // °C shows as 3.6 °F, and 9.0 °F is stored as 9.0 / 1.8 = 5. Kelvin steps equal Celsius steps.
    // The store holds Celsius in all rows.
    void marginInTheDisplayUnit_data() {
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("shownDefault");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("entered");
        QTest::addColumn<QString>("storedCelsius");
        QTest::newRow("Celsius") << 0 << 2.0 << " °C" << 0.5 << 20.0 << 7.5 << "7.5";
        QTest::newRow("Fahrenheit") << 1 << 3.6 << " °F" << 0.9 << 36.0 << 9.0 << "5";
        QTest::newRow("Fahrenheit top") << 1 << 3.6 << " °F" << 0.9 << 36.0 << 36.0 << "20";
        QTest::newRow("Kelvin") << 2 << 2.0 << " K" << 0.5 << 20.0 << 7.5 << "7.5";
    }
    void marginInTheDisplayUnit() {
        QFETCH(int, unit);
        QFETCH(double, shownDefault);
        QFETCH(QString, suffix);
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, entered);
        QFETCH(QString, storedCelsius);
        // Braces are needed: with round brackets this line would declare a function taking a
        // quint8.
        AlarmsPage page{quint8(unit)};
        auto* margin = find<QDoubleSpinBox>(page, "spinPlausibilityMargin");
        QCOMPARE(margin->value(), shownDefault);
        QCOMPARE(margin->suffix(), suffix);
        QCOMPARE(margin->minimum(), low);
        QCOMPARE(margin->maximum(), high);
        margin->setValue(entered);
        QVERIFY(page.apply());
        QCOMPARE(stored("PlausibilityMargin"), storedCelsius);
    }

    // 2.3 °C is 4.14 °F, shown as 4.1. Converting the shown value back would give about 2.28, so
    // apply() must keep the stored number when the box was not edited.
    void untouchedMarginKeepsItsStoredValue() {
        {
            QSettings s = store();
            s.setValue(QStringLiteral("Alarms/PlausibilityMargin"), QStringLiteral("2.3"));
            s.sync();
        }
        AlarmsPage page(1);
        QCOMPARE(find<QDoubleSpinBox>(page, "spinPlausibilityMargin")->value(), 4.1);
        QVERIFY(page.apply());
        QCOMPARE(stored("PlausibilityMargin"), QStringLiteral("2.3"));
    }
};

QTEST_MAIN(TestAlarmsPage)
#include "test_alarmspage.moc"
