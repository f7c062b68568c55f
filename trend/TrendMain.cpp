// zav-trend: the trend window in a process of its own, started by the program, which
// feeds it through standard input. Closing the window ends the process, and with it
// everything the window held; so does the end of the feed, when the program ends.
#include "core/MsgBox.h"
#include "icon/AppIcon.h"
#include "trend/FeedInput.h"
#include "trend/TrendMirror.h"
#include "trend/frmTrend.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZAV"));
    QApplication::setWindowIcon(zavIcon());
    // Its messages are the program's modal box, as in the main program.
    setMsgBoxHandler([](const MsgBoxCall& call) {
        const auto icon =
            call.icon == MsgIcon::Critical ? QMessageBox::Critical : QMessageBox::Information;
        QMessageBox box(icon, call.title, call.text, QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    });

    TrendMirror mirror;
    feedinput::watch(
        &app,
        [&mirror](QByteArrayView bytes) {
            // What was already on its way after a piece it could not read changes nothing:
            // on Windows the feed's last pieces and its end come in one go.
            if (!mirror.error().isEmpty())
                return;
            if (!mirror.feed(bytes)) {
                std::fprintf(stderr, "zav-trend: %s\n", qPrintable(mirror.error()));
                QApplication::exit(2);
            }
        },
        [&mirror] {
            if (!mirror.error().isEmpty())
                return; // ending with status 2 already
            // The window keeps its size and range as on any close.
            if (mirror.window())
                mirror.window()->close();
            QApplication::quit();
        });
    return QApplication::exec();
}
