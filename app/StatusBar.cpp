#include "app/StatusBar.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QTimer>

StatusBar::StatusBar(QWidget* parent, std::function<qint64()> clock)
    : QStatusBar(parent), clock_(std::move(clock)) {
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
    auto* tick = new QTimer(this);
    tick->setInterval(1000);
    connect(tick, &QTimer::timeout, this, &StatusBar::showDateAndTime);
    tick->start();
}

QLabel* StatusBar::panel(int number) const {
    return panels_.at(std::size_t(number - 1));
}

// Each second looks at the clock, but formats the texts only when they can have
// changed: the shown minute (or second, where the short time format has one) is over,
// or the clock went back. Formatting by the locale was most of what the program did
// between two cycles.
void StatusBar::showDateAndTime() {
    const qint64 now = clock_();
    if (now >= shownFrom_ && now < shownUntil_)
        return;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(now);
    const QLocale locale = QLocale::system();
    showClockText(panels_[2], locale.toString(local.date(), QLocale::ShortFormat));
    showClockText(panels_[3], locale.toString(local.time(), QLocale::ShortFormat));
    // Local minutes begin with the UTC minutes: every zone's offset is whole minutes.
    const qint64 unit = locale.timeFormat(QLocale::ShortFormat).contains(u's') ? 1000 : 60'000;
    shownFrom_ = now - now % unit;
    shownUntil_ = shownFrom_ + unit;
}

void StatusBar::showClockText(QLabel* panel, const QString& text) {
    // A label of fixed size asks for no relayout when its text changes. The clock
    // ticks with the poll tick, so a relayout of the status bar at each new minute
    // would run just as the module's first reply of a cycle arrives; the panel only
    // grows.
    panel->setText(text);
    const QSize needed = panel->sizeHint().expandedTo(panel->minimumSize());
    if (needed != panel->minimumSize() || needed != panel->maximumSize())
        panel->setFixedSize(needed);
}
