#include "config/AlarmsPage.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

// The "Alarms" page against the settings store of this test's own home.
namespace {

QSettings store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ZAV"),
                     QStringLiteral("ZAV"));
}

QString stored(const QString& key) {
    return store().value(QStringLiteral("Alarms/") + key).toString();
}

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
    QTest::keyClicks(edit, text);
}

} // namespace

class TestAlarmsPage : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QSettings s = store();
        s.remove(QStringLiteral("Alarms"));
        s.sync();
    }

    void showsDefaultsWithoutAStore() {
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
            AlarmsPage page(0);
            find<QSpinBox>(page, "spinUnreachableSeconds")->setValue(3600);
            find<QSpinBox>(page, "spinReminderMinutes")->setValue(0);
            find<QCheckBox>(page, "chkPlausibility")->setChecked(false);
            find<QDoubleSpinBox>(page, "spinPlausibilityMargin")->setValue(2.5);
            find<QCheckBox>(page, "chkSound")->setChecked(true);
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

        QStringList lines;
        const AlarmSettings read = AlarmSettings::read([&](const QString& l) { lines << l; });
        QVERIFY(lines.isEmpty());
        QCOMPARE(read.plausibilityMarginCelsius, 2.5);

        const AlarmsPage again(0);
        QCOMPARE(find<QSpinBox>(again, "spinUnreachableSeconds")->value(), 3600);
        QCOMPARE(find<QSpinBox>(again, "spinReminderMinutes")->value(), 0);
        QVERIFY(!find<QCheckBox>(again, "chkPlausibility")->isChecked());
        QVERIFY(!find<QDoubleSpinBox>(again, "spinPlausibilityMargin")->isEnabled());
        QCOMPARE(find<QDoubleSpinBox>(again, "spinPlausibilityMargin")->value(), 2.5);
        QVERIFY(find<QCheckBox>(again, "chkSound")->isChecked());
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
    }
    void outOfRangeRefused() {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, key);
        AlarmsPage page(0);
        page.show();
        auto* spin = find<QAbstractSpinBox>(page, box.toLatin1().constData());
        type(spin, typed);
        QSignalSpy applied(&page, &AlarmsPage::applied);
        QVERIFY(!page.apply());
        QCOMPARE(applied.count(), 0);
        QVERIFY(!store().contains(QStringLiteral("Alarms/") + key));
        QVERIFY(!store().contains(QStringLiteral("Alarms/Sound")));
        QVERIFY(find<QLabel>(page, "lblAlarmsProblem")->isVisibleTo(&page));

        // Corrected, it goes through and the note goes away.
        type(spin, QStringLiteral("12"));
        QVERIFY(page.apply());
        QCOMPARE(stored(key), QStringLiteral("12"));
        QVERIFY(!find<QLabel>(page, "lblAlarmsProblem")->isVisibleTo(&page));
    }

    void writerRefusesOutOfRange() {
        AlarmSettings s;
        s.reminderMinutes = 241;
        QVERIFY(!AlarmSettings::write(s));
        s.reminderMinutes = 15;
        s.plausibilityMarginCelsius = 0.4;
        QVERIFY(!AlarmSettings::write(s));
        QVERIFY(!store().contains(QStringLiteral("Alarms/ReminderMinutes")));
    }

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
