/*
 * Shows the engine's alarms and their transitions in two tables and hands acknowledgements back to
 * the engine. Redrawing goes through refresh(), which compares the ids and states with those last
 * shown and refills both tables only when they differ. That remembered list, shownKey_, also
 * decides which buttons are enabled. Each alarm cell carries its alarm's id, which is how a
 * selection finds its way back to the engine and survives a refill. Acknowledging changes the
 * engine first, then refreshes, then emits the signal.
 */
#include "app/frmAlarms.h"

#include "alarms/AlarmDisplay.h"
#include "alarms/AlarmEngine.h"
#include "core/Geometry.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

using alarmdisplay::Tone;

// Strong colours for what asks for someone, so a glance from across the room tells.
struct Colours {
    // Invalid where the cell keeps the table's own background.
    QColor background;
    QColor text;
};

Colours coloursOf(Tone tone) {
    switch (tone) {
    case Tone::Red:
        return {QColor(0xd3, 0x2f, 0x2f), Qt::white};
    case Tone::Amber:
        return {QColor(0xff, 0xb3, 0x00), Qt::black};
    // Acknowledged and still active: the same colour, lighter, never the grey of cleared.
    case Tone::LightRed:
        return {QColor(0xf4, 0xc7, 0xc7), QColor(0x8e, 0x1b, 0x1b)};
    case Tone::LightAmber:
        return {QColor(0xff, 0xe8, 0xb0), QColor(0x6d, 0x4c, 0x00)};
    case Tone::Muted:
        break;
    }
    // Muted ends here: grey text and no background. The switch has no default, so a compiler can
    // warn when a new tone is not handled.
    return {QColor(), QColor(0x75, 0x75, 0x75)};
}

// An invalid time gives an empty cell, as for an alarm not yet acknowledged or cleared.
QString timeText(const QDateTime& t) {
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// `stretched`: the column that takes what is left, also after every refill.
QTableWidget* table(const char* name, const QStringList& headers, int stretched, QWidget* parent) {
    auto* t = new QTableWidget(0, int(headers.size()), parent);
    t->setObjectName(QLatin1String(name));
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    // First the mode for all columns, then the exception: the other way round this call would undo
    // the stretching.
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->horizontalHeader()->setSectionResizeMode(stretched, QHeaderView::Stretch);
    t->horizontalHeader()->setHighlightSections(false);
    t->setWordWrap(false);
    return t;
}

QPushButton* button(const char* name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// True for every state but one, so an alarm that is no longer active still counts as waiting until
// someone acknowledges it.
bool unacknowledged(AlarmState s) {
    return s != AlarmState::ActiveAcknowledged;
}

} // namespace

// The engine is held by reference and must outlive the window.
frmAlarms::frmAlarms(AlarmEngine& engine, QWidget* parent)
    : QWidget(parent, Qt::Window), engine_(engine) {
    // Closing deletes the window, so a pointer kept elsewhere must notice that, as a QPointer
    // does.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmAlarms"));
    setWindowTitle(QStringLiteral("ZAV - Alarms"));

    lblSummary_ = new QLabel(this);
    lblSummary_->setObjectName(QStringLiteral("lblSummary"));
    QFont big = lblSummary_->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.2);
    lblSummary_->setFont(big);

    tblAlarms_ = table("tblAlarms",
                       {QStringLiteral("Condition"), QStringLiteral("Channel"),
                        QStringLiteral("Since"), QStringLiteral("State"),
                        QStringLiteral("Acknowledged at"), QStringLiteral("Cleared at")},
                       ColCondition, this);
    tblAlarms_->setSelectionMode(QAbstractItemView::ExtendedSelection);

    cmdAcknowledge_ = button("cmdAcknowledge", QStringLiteral("&Acknowledge"), this);
    cmdAcknowledgeAll_ = button("cmdAcknowledgeAll", QStringLiteral("Acknowledge a&ll"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdAcknowledge_);
    buttons->addWidget(cmdAcknowledgeAll_);
    buttons->addStretch();

    auto* lblHistory = new QLabel(QStringLiteral("Recent events"), this);
    lblHistory->setObjectName(QStringLiteral("lblHistory"));
    tblHistory_ = table("tblHistory", {QStringLiteral("Time"), QStringLiteral("Event")}, 1, this);
    tblHistory_->setSelectionMode(QAbstractItemView::NoSelection);
    tblHistory_->setFocusPolicy(Qt::NoFocus);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSummary_);
    layout->addWidget(tblAlarms_, 3);
    layout->addLayout(buttons);
    layout->addSpacing(8);
    layout->addWidget(lblHistory);
    layout->addWidget(tblHistory_, 2);

    connect(cmdAcknowledge_, &QPushButton::clicked, this, &frmAlarms::acknowledgeSelected);
    connect(cmdAcknowledgeAll_, &QPushButton::clicked, this, &frmAlarms::acknowledgeAll);
    connect(tblAlarms_, &QTableWidget::itemSelectionChanged, this, &frmAlarms::updateButtons);

    resize(geometry::twipsSize(13800, 8250));
    refresh();
}

void frmAlarms::refresh() {
    const QList<AlarmEntry> entries = engine_.entries();
    QList<std::pair<quint64, AlarmState>> key;
    key.reserve(entries.size());
    for (const AlarmEntry& e : entries)
        key.append({e.id, e.state});
    // An unchanged list leaves the tables alone, and with them the selection. The flag is for the
    // first call: with no alarms the key equals the empty shownKey_, yet the summary still has to
    // be written.
    if (shownOnce_ && key == shownKey_)
        return;
    // Must be stored before updateButtons(), which reads it.
    shownKey_ = key;
    shownOnce_ = true;
    fillAlarms(entries);
    fillHistory();
    updateButtons();
}

// Takes the list by value, so that sorting does not touch the caller's. The sort is stable: alarms
// that listedBefore() ranks equal keep the engine's order.
void frmAlarms::fillAlarms(QList<AlarmEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(), alarmdisplay::listedBefore);
    // Read before the refill, because the ids lie in the cells that are about to be replaced.
    const QList<quint64> keep = selectedIds();
    // Clearing and restoring the selection would run updateButtons() on a half-filled table;
    // refresh() calls it once at the end instead.
    const QSignalBlocker quiet(tblAlarms_);
    // A selection belongs to row positions, and after sorting another alarm may stand in the same
    // row.
    tblAlarms_->clearSelection();
    tblAlarms_->setRowCount(int(entries.size()));
    QList<int> reselect;
    int waiting = 0;
    int active = 0;
    for (int row = 0; row < entries.size(); ++row) {
        const AlarmEntry& e = entries[row];
        // The two counts overlap. With one alarm active and unacknowledged, one active and
        // acknowledged and one cleared but unacknowledged, both are 2: "2 active, 2 not
        // acknowledged."
        waiting += unacknowledged(e.state) ? 1 : 0;
        active += e.active() ? 1 : 0;
        const Colours c = coloursOf(alarmdisplay::toneOf(e.severity, e.state));
        const QStringList texts{e.description,
                                e.channel ? QString::number(e.channel) : QString(),
                                timeText(e.since),
                                alarmdisplay::stateText(e.state),
                                timeText(e.acknowledgedAt),
                                timeText(e.clearedAt)};
        for (int col = 0; col < ColumnCount; ++col) {
            auto* item = new QTableWidgetItem(texts[col]); // the table takes it
            item->setData(Qt::UserRole, e.id);
            if (c.background.isValid())
                item->setBackground(c.background);
            item->setForeground(c.text);
            if (col == ColChannel)
                item->setTextAlignment(Qt::AlignCenter);
            // The table deletes the item that was in this cell before.
            tblAlarms_->setItem(row, col, item);
        }
        // Ids are matched, not rows; a selected alarm that has left the list simply drops out of
        // the selection.
        if (keep.contains(e.id))
            reselect.append(row);
    }
    // Through the selection model: selectRow() would follow the table's selection mode
    // and keep only the last row.
    for (const int row : reselect)
        tblAlarms_->selectionModel()->select(tblAlarms_->model()->index(row, 0),
                                             QItemSelectionModel::Select |
                                                 QItemSelectionModel::Rows);

    // Nothing waiting is reported apart from no alarms at all: entries that are all acknowledged
    // are still listed.
    if (entries.isEmpty())
        lblSummary_->setText(QStringLiteral("No alarms."));
    else if (waiting == 0)
        lblSummary_->setText(QStringLiteral("%1 active, all acknowledged.").arg(active));
    else
        lblSummary_->setText(
            QStringLiteral("%1 active, %2 not acknowledged.").arg(active).arg(waiting));
}

void frmAlarms::fillHistory() {
    const QList<AlarmTransition> transitions = engine_.transitions();
    tblHistory_->setRowCount(int(transitions.size()));
    int row = 0;
    // Newest first, as the list above.
    for (auto it = transitions.crbegin(); it != transitions.crend(); ++it, ++row) {
        auto* when = new QTableWidgetItem(timeText(it->time));
        auto* what = new QTableWidgetItem(it->logLine);
        // A raise in the colour of its condition's text; the rest plain.
        if (it->kind == AlarmTransition::Kind::Raised) {
            // Asked for as unacknowledged, so a raise keeps its full tone whatever has become of
            // the alarm since. The shades are darker than in coloursOf(), because here they colour
            // text on the table's plain background.
            const Tone tone = alarmdisplay::toneOf(it->severity, AlarmState::ActiveUnacknowledged);
            const QColor text =
                tone == Tone::Red ? QColor(0xb7, 0x1c, 0x1c) : QColor(0x9a, 0x60, 0x00);
            what->setForeground(text);
        }
        tblHistory_->setItem(row, 0, when);
        tblHistory_->setItem(row, 1, what);
    }
}

// Reads a single column of each selected row, so an alarm's id comes once although all its cells
// carry it. The ids are a copy and stay valid when the table is refilled.
QList<quint64> frmAlarms::selectedIds() const {
    QList<quint64> ids;
    const QList<QTableWidgetSelectionRange> ranges = tblAlarms_->selectedRanges();
    for (const QTableWidgetSelectionRange& r : ranges)
        for (int row = r.topRow(); row <= r.bottomRow(); ++row)
            if (const QTableWidgetItem* item = tblAlarms_->item(row, ColCondition))
                ids.append(item->data(Qt::UserRole).toULongLong());
    return ids;
}

// Works from shownKey_, not from the engine, so the buttons match the rows on the screen. The
// first button needs a waiting alarm among the selected ones, the second one anywhere in the list.
void frmAlarms::updateButtons() {
    bool anyWaiting = false;
    for (const auto& [id, state] : shownKey_)
        anyWaiting = anyWaiting || unacknowledged(state);
    bool selectedWaiting = false;
    const QList<quint64> ids = selectedIds();
    for (const auto& [id, state] : shownKey_)
        selectedWaiting = selectedWaiting || (unacknowledged(state) && ids.contains(id));
    cmdAcknowledge_->setEnabled(selectedWaiting);
    cmdAcknowledgeAll_->setEnabled(anyWaiting);
}

void frmAlarms::acknowledgeSelected() {
    bool any = false;
    // The call stands left of the ||: on the right it would be skipped once any is true, and only
    // the first alarms would be acknowledged.
    for (const quint64 id : selectedIds())
        any = engine_.acknowledge(id) || any;
    // The window is up to date before the signal goes out, and the signal is sent only if the
    // engine accepted at least one id.
    refresh();
    if (any)
        emit acknowledged();
}

void frmAlarms::acknowledgeAll() {
    // A count of 0 means that nothing changed, so no signal follows.
    const int count = engine_.acknowledgeAll();
    refresh();
    if (count > 0)
        emit acknowledged();
}
