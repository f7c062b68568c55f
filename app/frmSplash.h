#pragma once

#include <QFrame>

class QLabel;

// The start-up window shown while the main window loads: product, version, maker.
class frmSplash : public QFrame {
    Q_OBJECT
public:
    explicit frmSplash(QWidget* parent = nullptr);

    // Shows the window centred and paints it at once, before the event loop runs.
    void showNow();

private:
    QLabel* lblVersion_;
};
