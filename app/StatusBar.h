#pragma once

#include <QStatusBar>
#include <array>

class QLabel;

// The main window's status bar: four panels, numbered 1 to 4 as the program names
// them. Panel 1 shows the link state, panel 2 the operation mode; panels 3 and 4
// show the date and the time and keep them current by themselves.
class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    QLabel* panel(int number) const;

private:
    void showDateAndTime();
    void showClockText(QLabel* panel, const QString& text);

    std::array<QLabel*, 4> panels_{};
};
