#pragma once

#include "alarms/AlarmTypes.h"

#include <QList>
#include <QWidget>
#include <utility>

class AlarmEngine;
class QLabel;
class QPushButton;
class QTableWidget;

// "ZAV - Alarms": what is active or cleared and not yet acknowledged, newest first, and
// the last transitions below. Modeless, one at a time (the owner keeps a QPointer); it
// deletes itself when closed. Shows the engine only when told to, by `refresh`.
class frmAlarms : public QWidget {
    Q_OBJECT
public:
    explicit frmAlarms(AlarmEngine& engine, QWidget* parent = nullptr);

    // Rebuilds the lists when the engine's entries changed since the last call.
    void refresh();

    // The columns of the alarm list.
    enum Column {
        ColCondition,
        ColChannel,
        ColSince,
        ColState,
        ColAcknowledgedAt,
        ColClearedAt,
        ColumnCount
    };

signals:
    // After the window acknowledged something: the badge may have changed.
    void acknowledged();

private:
    void fillAlarms(QList<AlarmEntry> entries);
    void fillHistory();
    void updateButtons();
    void acknowledgeSelected();
    void acknowledgeAll();
    QList<quint64> selectedIds() const;

    AlarmEngine& engine_;
    // Every transition changes the entries (an id or a state), so they tell a change.
    QList<std::pair<quint64, AlarmState>> shownKey_;
    bool shownOnce_ = false;

    QLabel* lblSummary_ = nullptr;
    QTableWidget* tblAlarms_ = nullptr;
    QPushButton* cmdAcknowledge_ = nullptr;
    QPushButton* cmdAcknowledgeAll_ = nullptr;
    QTableWidget* tblHistory_ = nullptr;
};
