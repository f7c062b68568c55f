#include "app/StatusBar.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QTimer>

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setContentsMargins(4, 0, 4, 0);
        panels_[i] = label;
    }
    panels_[0]->setText(QStringLiteral("Status:"));
    addWidget(panels_[0], 3);
    addWidget(panels_[1], 2);
    addPermanentWidget(panels_[2]);
    addPermanentWidget(panels_[3]);

    showDateAndTime();
    auto* clock = new QTimer(this);
    clock->setInterval(1000);
    connect(clock, &QTimer::timeout, this, &StatusBar::showDateAndTime);
    clock->start();
}

QLabel* StatusBar::panel(int number) const {
    return panels_.at(std::size_t(number - 1));
}

void StatusBar::showDateAndTime() {
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    showClockText(panels_[2], locale.toString(now.date(), QLocale::ShortFormat));
    showClockText(panels_[3], locale.toString(now.time(), QLocale::ShortFormat));
}

void StatusBar::showClockText(QLabel* panel, const QString& text) {
    // A label of fixed size asks for no relayout when its text changes. The clock
    // ticks with the poll tick, so a relayout of the status bar every second would
    // run just as the module's first reply of a cycle arrives; the panel only grows.
    panel->setText(text);
    const QSize needed = panel->sizeHint().expandedTo(panel->minimumSize());
    if (needed != panel->minimumSize() || needed != panel->maximumSize())
        panel->setFixedSize(needed);
}
