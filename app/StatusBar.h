#pragma once

#include <QDateTime>
#include <QStatusBar>
#include <array>
#include <functional>

class QLabel;

// The main window's status bar: four panels, numbered 1 to 4 as the program names
// them. Panel 1 shows the link state, panel 2 the operation mode; panels 3 and 4
// show the date and the time and keep them current by themselves.
class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    // clock: the wall clock in milliseconds since the epoch (tests bring their own).
    explicit StatusBar(QWidget* parent = nullptr,
                       std::function<qint64()> clock = &QDateTime::currentMSecsSinceEpoch);

    QLabel* panel(int number) const;

private:
    void showDateAndTime();
    void showClockText(QLabel* panel, const QString& text);

    std::array<QLabel*, 4> panels_{};
    std::function<qint64()> clock_;
    // The moments, in ms since the epoch, between which the texts shown are right.
    qint64 shownFrom_ = 0;
    qint64 shownUntil_ = 0;
};
