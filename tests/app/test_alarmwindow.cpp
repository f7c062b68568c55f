/*
 * Feeds an alarm engine with made-up module cycles on a fake clock and checks what the alarm
 * window makes of its state: rows, order, colours, buttons, summary and history. A test builds the
 * rig, drives it with cycles, opens a window on the rig's engine and reads the widgets by object
 * name. Clicks go the other way, from the window's buttons into the engine, and are checked on
 * both sides. The window fills itself when it is built; cycles that come later show only after
 * refresh().
 */
#include "alarms/AlarmRig.h"
#include "app/frmAlarms.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

// The alarm window on an engine fed with cycles on a fake clock.
namespace {

// The relays as given and channel 2's sensor status; the relays are not checked
// against the values here, so each condition comes alone.
Snapshot cycleWith(bool warning, bool alarm, quint8 channel2 = 1) {
    // Starts from a good cycle and changes three fields, so a raised alarm comes from the
    // arguments alone. The status array counts from 0, which puts channel 2 at index 1. Status 1
    // raises nothing, 2 gives "wire breakage possible" and 3 "short circuit possible".
    Snapshot s = okCycle();
    s.warningRelay = warning;
    s.alarmRelay = alarm;
    s.sensorStatus[1] = channel2;
    return s;
}

// Settings with the plausibility check off. The cycles here switch relays without matching channel
// values, and with the check on that mismatch could add rows the tests do not expect.
AlarmSettings unchecked() {
    AlarmSettings s;
    s.plausibility = false;
    return s;
}

QString cell(const QTableWidget& t, int row, int col) {
    // item() is null for a cell that was never filled. The marker text keeps that case apart from
    // a cell filled with an empty text, which the time columns use for "not yet".
    const QTableWidgetItem* item = t.item(row, col);
    return item ? item->text() : QStringLiteral("<none>");
}

QStringList column(const QTableWidget& t, int col) {
    // One text per row from the top down, so a single comparison checks the number of rows, their
    // order and their texts.
    QStringList texts;
    for (int row = 0; row < t.rowCount(); ++row)
        texts << cell(t, row, col);
    return texts;
}

// The alarm window under test with its widgets looked up once. It keeps only a reference to the
// rig and the window works on the rig's engine, so the rig must be declared before it and outlive
// it.
struct Window {
    explicit Window(AlarmRig& rig) : rig(rig), window(rig.engine) {
        // findChild gives null for a name or type that does not match. The first test checks the
        // five pointers; the other tests use them directly.
        alarms = window.findChild<QTableWidget*>(QStringLiteral("tblAlarms"));
        history = window.findChild<QTableWidget*>(QStringLiteral("tblHistory"));
        acknowledge = window.findChild<QPushButton*>(QStringLiteral("cmdAcknowledge"));
        acknowledgeAll = window.findChild<QPushButton*>(QStringLiteral("cmdAcknowledgeAll"));
        summary = window.findChild<QLabel*>(QStringLiteral("lblSummary"));
    }
    AlarmRig& rig;
    frmAlarms window;
    QTableWidget* alarms = nullptr;
    QTableWidget* history = nullptr;
    QPushButton* acknowledge = nullptr;
    QPushButton* acknowledgeAll = nullptr;
    QLabel* summary = nullptr;
};

// Three conditions: the alarm relay acknowledged, then a sensor fault on channel 2 that
// cleared unacknowledged, then the warning relay, newest.
void threeStates(AlarmRig& rig) {
    // Each cycle moves the clock on by 4 seconds, so the six cycles fall at 14:00:04 to 14:00:24.
    // The times expected in the tests follow from this; a cycle added or removed here shifts them.
    rig.cycle(cycleWith(false, true));
    // Only the alarm relay is raised so far, so this acknowledges that one entry and leaves the
    // later two waiting.
    rig.engine.acknowledgeAll();
    rig.cycle(cycleWith(false, true, 2));
    rig.cycle(cycleWith(false, true, 2));
    // Back to status 1 for two cycles: the fault counts as cleared with the second one, at
    // 14:00:20, not with the first at 14:00:16.
    rig.cycle(cycleWith(false, true, 1));
    rig.cycle(cycleWith(false, true, 1));
    rig.cycle(cycleWith(true, true));
}

} // namespace

// Lets a Snapshot travel in a QVariant, which the data table needs for its "cycle" column. The
// macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Snapshot)

class TestAlarmWindow : public QObject {
    Q_OBJECT
private slots:
    // Active before cleared, the most severe first: the acknowledged alarm relay above
    // the waiting warning relay.
    void listsBySeverityWithStateAndColour() {
        AlarmRig rig{unchecked()};
        threeStates(rig);
        Window w(rig);
        QVERIFY(w.alarms && w.history && w.acknowledge && w.acknowledgeAll && w.summary);
        QCOMPARE(w.window.windowTitle(), QStringLiteral("ZAV - Alarms"));

        QCOMPARE(column(*w.alarms, frmAlarms::ColCondition),
                 (QStringList{"Alarm relay on", "Warning relay on",
                              "Channel 2 wire breakage possible"}));
        // Only a sensor fault belongs to a channel; the relay rows leave the column empty.
        QCOMPARE(column(*w.alarms, frmAlarms::ColChannel), (QStringList{"", "", "2"}));
        QCOMPARE(column(*w.alarms, frmAlarms::ColState),
                 (QStringList{"Active, acknowledged", "Active, not acknowledged",
                              "Cleared, not acknowledged"}));
        // Raised in the first cycle and acknowledged before the clock moved on, so both times are
        // the same.
        QCOMPARE(cell(*w.alarms, 0, frmAlarms::ColSince), QStringLiteral("2024-05-06 14:00:04"));
        QCOMPARE(cell(*w.alarms, 0, frmAlarms::ColAcknowledgedAt),
                 QStringLiteral("2024-05-06 14:00:04"));
        QCOMPARE(cell(*w.alarms, 1, frmAlarms::ColAcknowledgedAt), QString());
        QCOMPARE(column(*w.alarms, frmAlarms::ColClearedAt),
                 (QStringList{"", "", "2024-05-06 14:00:20"}));

        // Active and acknowledged keeps its red, lighter; amber for the warning relay
        // still waiting; grey only for what cleared.
        const QColor tint = w.alarms->item(0, frmAlarms::ColState)->background().color();
        // Bounds instead of one exact colour: green lies above 150, which makes it light, yet more
        // than 20 below red, which keeps it reddish. With red at 255, green may be 151 to 234.
        QVERIFY2(tint.red() > 200 && tint.green() > 150 && tint.green() < tint.red() - 20 &&
                     tint.blue() < tint.red() - 20,
                 qPrintable(tint.name()));
        const QColor amber = w.alarms->item(1, frmAlarms::ColState)->background().color();
        QVERIFY(amber.red() > 200 && amber.green() > 120 && amber.blue() < 60);
        // A cleared row has no background of its own; its grey is in the text, where red, green
        // and blue are equal.
        QCOMPARE(w.alarms->item(2, frmAlarms::ColState)->background().style(), Qt::NoBrush);
        const QColor text = w.alarms->item(2, frmAlarms::ColState)->foreground().color();
        QVERIFY2(text.red() == text.green() && text.green() == text.blue(),
                 qPrintable(text.name()));
        // The two counts overlap. Active are the alarm and warning relays; not acknowledged are
        // the warning relay and the cleared sensor fault.
        QCOMPARE(w.summary->text(), QStringLiteral("2 active, 2 not acknowledged."));
    }

    // One condition per row. waitMs is the time that passes after the cycles; only the lost link
    // needs it, because that alarm comes from elapsed time and not from a cycle's content.
    void redWhileUnacknowledged_data() {
        QTest::addColumn<Snapshot>("cycle");
        QTest::addColumn<qint64>("waitMs");
        QTest::addColumn<QString>("condition");
        QTest::newRow("alarm relay") << cycleWith(false, true) << qint64(0) << "Alarm relay on";
        QTest::newRow("sensor fault")
            << cycleWith(false, false, 3) << qint64(0) << "Channel 2 short circuit possible";
        // Past the time a lost module is given.
        QTest::newRow("unreachable") << linkEvent(Snapshot::Link::Lost) << qint64(61000)
                                     << "ZAV not reachable since 14:00:00";
    }
    void redWhileUnacknowledged() {
        QFETCH(Snapshot, cycle);
        QFETCH(qint64, waitMs);
        QFETCH(QString, condition);
        AlarmRig rig{unchecked()};
        rig.cycle(cycle);
        // The same state twice, as in threeStates, so that the sensor fault is raised too. A relay
        // that stays on still gives one row.
        rig.cycle(cycle);
        rig.waitAndTick(waitMs);
        Window w(rig);
        QCOMPARE(column(*w.alarms, frmAlarms::ColCondition), QStringList{condition});
        const QColor red = w.alarms->item(0, frmAlarms::ColCondition)->background().color();
        // Full red: green and blue stay below 80, while the acknowledged tint has green above 150,
        // so the two cannot be mistaken for each other.
        QVERIFY2(red.red() > 180 && red.green() < 80 && red.blue() < 80, qPrintable(red.name()));
    }

    void acknowledgeSelectedRows() {
        AlarmRig rig{unchecked()};
        threeStates(rig);
        Window w(rig);
        QVERIFY(w.acknowledgeAll->isEnabled());
        QVERIFY(!w.acknowledge->isEnabled()); // nothing selected yet

        // The acknowledged alarm relay alone: nothing to acknowledge there.
        w.alarms->selectRow(0);
        QVERIFY(!w.acknowledge->isEnabled());

        // The cleared sensor fault goes; the warning relay stays, acknowledged.
        w.alarms->clearSelection();
        // In this mode selectRow() adds a row to the selection instead of replacing it. Row 0 is
        // still selected from the check before, hence the clearing first.
        w.alarms->setSelectionMode(QAbstractItemView::MultiSelection);
        w.alarms->selectRow(1);
        w.alarms->selectRow(2);
        QVERIFY(w.acknowledge->isEnabled());
        // Two rows are acknowledged by one click, and the signal is expected once for the click,
        // not once per row.
        QSignalSpy told(&w.window, &frmAlarms::acknowledged);
        QTest::mouseClick(w.acknowledge, Qt::LeftButton);
        QCOMPARE(told.count(), 1);

        // Acknowledging ends an entry only if its condition has cleared. The two relays are still
        // on, so they stay in the engine and only change their state.
        QCOMPARE(rig.engine.entries().size(), 2);
        QCOMPARE(rig.engine.badge(), Badge::None);
        QCOMPARE(column(*w.alarms, frmAlarms::ColCondition),
                 (QStringList{"Alarm relay on", "Warning relay on"}));
        QCOMPARE(column(*w.alarms, frmAlarms::ColState),
                 (QStringList{"Active, acknowledged", "Active, acknowledged"}));
        // The clock has stood still since the last cycle, so its present time is the moment of the
        // click.
        QCOMPARE(cell(*w.alarms, 1, frmAlarms::ColAcknowledgedAt),
                 rig.clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        QVERIFY(!w.acknowledgeAll->isEnabled());
        QCOMPARE(w.summary->text(), QStringLiteral("2 active, all acknowledged."));
        QVERIFY(
            rig.lines.contains(QStringLiteral("Acknowledged: Channel 2 wire breakage possible")));
    }

    void acknowledgeAll() {
        AlarmRig rig{unchecked()};
        threeStates(rig);
        rig.cycle(cycleWith(true, true, 2));
        rig.cycle(cycleWith(true, true, 2)); // raised again: a new entry, the cleared one replaced
        Window w(rig);
        // Three and not four: the fault raised again takes the place of its cleared entry.
        QCOMPARE(w.alarms->rowCount(), 3);
        QSignalSpy told(&w.window, &frmAlarms::acknowledged);
        QTest::mouseClick(w.acknowledgeAll, Qt::LeftButton);
        QCOMPARE(told.count(), 1);
        QCOMPARE(rig.engine.badge(), Badge::None);
        QCOMPARE(
            column(*w.alarms, frmAlarms::ColState),
            (QStringList{"Active, acknowledged", "Active, acknowledged", "Active, acknowledged"}));
        QVERIFY(!w.acknowledgeAll->isEnabled());
    }

    void refreshFollowsTheEngineAndKeepsTheSelection() {
        AlarmRig rig{unchecked()};
        Window w(rig);
        QCOMPARE(w.alarms->rowCount(), 0);
        QCOMPARE(w.summary->text(), QStringLiteral("No alarms."));
        QVERIFY(!w.acknowledgeAll->isEnabled());

        rig.cycle(cycleWith(true, false));
        QCOMPARE(w.alarms->rowCount(), 0); // shown only when told
        w.window.refresh();
        QCOMPARE(column(*w.alarms, frmAlarms::ColCondition), QStringList{"Warning relay on"});
        w.alarms->selectRow(0);

        // Nothing changed: the rows are the same items, not rebuilt.
        const QTableWidgetItem* before = w.alarms->item(0, 0);
        // A refresh without changes must keep the items, so comparing the pointers is enough to
        // show that nothing was rebuilt.
        w.window.refresh();
        QCOMPARE(w.alarms->item(0, 0), before);

        rig.cycle(cycleWith(true, true));
        w.window.refresh();
        QCOMPARE(column(*w.alarms, frmAlarms::ColCondition),
                 (QStringList{"Alarm relay on", "Warning relay on"}));
        QVERIFY(w.alarms->item(1, 0)->isSelected()); // the warning relay, now one down
        QVERIFY(!w.alarms->item(0, 0)->isSelected());

        // A selection of several rows outlasts a rebuild as a whole.
        w.alarms->setSelectionMode(QAbstractItemView::MultiSelection);
        // Adds the alarm relay to the warning relay that is already selected. The usual mode is
        // then set back, so the refresh runs with two rows selected.
        w.alarms->selectRow(0);
        w.alarms->setSelectionMode(QAbstractItemView::ExtendedSelection);
        rig.cycle(cycleWith(true, true, 2));
        rig.cycle(cycleWith(true, true, 2));
        w.window.refresh();
        // The sensor fault sorts between the two relays, which moves the warning relay from row 1
        // to row 2. The selection has to follow the entry, not the row number.
        QCOMPARE(column(*w.alarms, frmAlarms::ColCondition),
                 (QStringList{"Alarm relay on", "Channel 2 wire breakage possible",
                              "Warning relay on"}));
        QVERIFY(w.alarms->item(0, 0)->isSelected());
        QVERIFY(!w.alarms->item(1, 0)->isSelected());
        // Column 4 instead of 0, to show that the row is selected beyond its first cell.
        QVERIFY(w.alarms->item(2, 4)->isSelected());

        // Two cycles because the sensor fault clears only with the second. Nothing was
        // acknowledged, so the three entries stay listed.
        rig.cycle(cycleWith(false, false));
        rig.cycle(cycleWith(false, false));
        w.window.refresh();
        QCOMPARE(column(*w.alarms, frmAlarms::ColState),
                 (QStringList{"Cleared, not acknowledged", "Cleared, not acknowledged",
                              "Cleared, not acknowledged"}));
    }

    // A refill with longer texts must not leave the table narrower or wider than its view.
    void columnsFillTheWidthAfterARefresh() {
        AlarmRig rig{unchecked()};
        rig.cycle(cycleWith(true, false));
        Window w(rig);
        w.window.resize(900, 500);
        // The widths are real only once the window is on screen and laid out, so the test waits
        // for that before it measures.
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        const auto filled = [&w] {
            // The header's length is the sum of its column widths. Equal to the viewport's width
            // means neither a gap at the right nor a need to scroll sideways.
            const QHeaderView* header = w.alarms->horizontalHeader();
            return header->length() == w.alarms->viewport()->width();
        };
        QVERIFY(filled());
        rig.cycle(cycleWith(true, true, 2));
        rig.cycle(cycleWith(true, true, 2));
        w.window.refresh();
        QCOMPARE(w.alarms->rowCount(), 3);
        QVERIFY(filled());
    }

    void historyShowsTransitionsNewestFirst() {
        AlarmRig rig{unchecked()};
        threeStates(rig);
        Window w(rig);
        QCOMPARE(
            column(*w.history, 1),
            (QStringList{"Alarm: Warning relay on", "Cleared: Channel 2 wire breakage possible",
                         "Alarm: Channel 2 wire breakage possible", "Acknowledged: Alarm relay on",
                         "Alarm: Alarm relay on"}));
        QCOMPARE(cell(*w.history, 0, 0), QStringLiteral("2024-05-06 14:00:24"));

        // The engine keeps the last 200; the window shows all of them.
        for (int i = 0; i < 120; ++i) {
            // Each pass switches the warning relay on and off again, two changes for the history.
            // 120 passes make about 240, well past the 200 kept, so the oldest must have dropped
            // out.
            rig.cycle(cycleWith(true, false));
            rig.cycle(cycleWith(false, false));
        }
        w.window.refresh();
        QCOMPARE(w.history->rowCount(), 200);
        // The newest change still comes first once the history is full.
        QCOMPARE(cell(*w.history, 0, 1), QStringLiteral("Cleared: Warning relay off again"));
    }
};

// Widgets need a QApplication, which this main function sets up before the tests run.
QTEST_MAIN(TestAlarmWindow)
#include "test_alarmwindow.moc"
