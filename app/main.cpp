#include "app/ShutdownSignals.h"
#include "app/frmMain.h"
#include "app/frmSplash.h"
#include "core/MsgBox.h"
#include "core/SingleInstance.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
// Every message box of the program is this modal box; tests install their own.
void installMessageBoxes() {
    setMsgBoxHandler([](const MsgBoxCall& call) {
        if (call.answer) {
            // What a question guards (a deletion) happens only on a deliberate Yes.
            *call.answer = QMessageBox::question(QApplication::activeWindow(), call.title,
                                                 call.text, QMessageBox::Yes | QMessageBox::No,
                                                 QMessageBox::No) == QMessageBox::Yes;
            return;
        }
        const auto icon =
            call.icon == MsgIcon::Critical ? QMessageBox::Critical : QMessageBox::Information;
        QMessageBox box(icon, call.title, call.text, QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    });
    setBeepHandler([] { QApplication::beep(); });
}

// The start: one instance only, the splash while the main window loads, then the
// main window; from there on the event loop runs until the main window's unload.
int Main(QApplication& app, const QStringList& arguments) {
    SingleInstance instance;
    if (instance.anotherInstanceRunning()) {
        MsgBox(QStringLiteral("Achtung! ") +
                   QStringLiteral("Es läuft bereits eine Instanz dieser Anwendung.") +
                   QStringLiteral("\r\n\r\n") +
                   QStringLiteral("Ein mehrfaches gleichzeitiges Ausführen ist ") +
                   QStringLiteral("nicht möglich!"),
               QStringLiteral("ZAV"), MsgIcon::Critical);
        // Nothing else has been made: end at once, as the unload does.
        std::fflush(nullptr);
        std::_Exit(0);
    }

    // Held on the heap so it can go once the main window stands: a closed splash
    // would keep its window's backing store (about 600 KiB) for the whole run.
    auto splash = std::make_unique<frmSplash>();
    splash->showNow();

    Session session;
    frmMain window(session, QApplication::applicationDirPath(), arguments);
    const ShutdownSignals shutdown([&window] { window.Unload(); });
    window.Load();

    splash->close();
    splash.reset();
    window.show();
    return app.exec();
}
} // namespace

int main(int argc, char* argv[]) {
    // The toolkit sees the program's name only: "-debug" is the one word the program
    // acts on, and the whole command line, as given, is what the load compares.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int toolkitArgc = 1;
    QApplication app(toolkitArgc, argv);
    QApplication::setApplicationName(QStringLiteral("ZAV"));
    // Hidden in the tray is still running.
    QApplication::setQuitOnLastWindowClosed(false);
    installMessageBoxes();
    return Main(app, arguments);
}
