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

    // The clock wakes when the shown second changes, on a precise timer: a coarse
    // one-second timer would be aligned with the 500 ms poll tick, and the panels'
    // relayout and repaint would then run just as the module's first reply arrives.
    clock_ = new QTimer(this);
    clock_->setSingleShot(true);
    clock_->setTimerType(Qt::PreciseTimer);
    connect(clock_, &QTimer::timeout, this, &StatusBar::showDateAndTime);
    showDateAndTime();
}

QLabel* StatusBar::panel(int number) const {
    return panels_.at(std::size_t(number - 1));
}

void StatusBar::showDateAndTime() {
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    panels_[2]->setText(locale.toString(now.date(), QLocale::ShortFormat));
    panels_[3]->setText(locale.toString(now.time(), QLocale::ShortFormat));
    // A few milliseconds past the next full second, so the new second is shown.
    clock_->start(1000 - now.time().msec() + 5);
}
