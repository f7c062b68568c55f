// zav-bench-baseline: what a Qt Widgets program costs at the least, to set the
// program's CPU time and memory against: one window with one label, and one 500 ms
// timer that rewrites the label on every tick. The first tick is announced on
// standard output with a time stamp, for the start-up time.

#include "Stamp.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("baseline"));
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("0"), &window);
    layout->addWidget(label);

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &window, [&] {
        label->setText(QString::number(++ticks));
        if (ticks == 1) {
            stamp::line(stamp::now(), "TICK", "1");
        }
    });
    timer.start(500);
    window.show();
    return QApplication::exec();
}
