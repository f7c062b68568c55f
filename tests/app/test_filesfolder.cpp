// Where the program folder cannot be written (a system-wide install) the event log and
// the value export go to the user's data folder, in the same form, the log beginning
// with why. Whether the folder can be written is the session's seam here; the real
// check, as an unprivileged user, is the process test's (test_e2e_localinput).
#include "app/Session.h"
#include "app/frmAbout.h"
#include "app/frmMain.h"
#include "measure/INI.h"
#include "support/EventLogTexts.h"
#include "support/MsgBoxRecorder.h"
#include "support/SettingsSeed.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString Address = QStringLiteral("127.0.0.34");

QString dataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ZAV");
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program on a folder the seam calls unwritable, loaded as the start loads it.
struct Installed {
    explicit Installed(const QString& program) {
        session.folderWritable = [program](const QString& folder) { return folder != program; };
        window = std::make_unique<frmMain>(session, program, QStringList{QStringLiteral("zav")});
        window->setProcessEnd([] {});
        window->Load();
    }
    ~Installed() {
        window->Unload();
        window.reset();
    }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

    MsgBoxRecorder boxes;
    Session session;
    std::unique_ptr<frmMain> window;
};
} // namespace

class TestFilesFolder : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QDir(dataFolder()).removeRecursively();
        QVERIFY(seedSettings(storedModule(Address, QStringLiteral("Prüfstand"))));
    }

    void unwritableProgramFolderUsesTheDataFolder() {
        QTemporaryDir program;
        const QString log = QDir(dataFolder()).filePath(QStringLiteral("Log.txt"));
        const QString values = QDir(dataFolder()).filePath(QStringLiteral("Value.ini"));
        const QString why = QStringLiteral("Program folder %1 not writable: Log.txt and "
                                           "Value.ini are kept in %2")
                                .arg(program.path(), dataFolder());
        const QStringList started{QStringLiteral("---------------------"),
                                  QStringLiteral("ZAV Software started"),
                                  QStringLiteral("IP Adress: ") + Address};
        {
            Installed zav(program.path());
            QCOMPARE(eventLogTexts(log).mid(0, 4), QStringList{why} + started);

            zav.window->findChild<QLineEdit*>(QStringLiteral("txtInterval"))
                ->setText(QStringLiteral("7500"));
            zav.window->findChild<QCheckBox*>(QStringLiteral("chINI"))->setChecked(true);
            // The first write comes with the 20th tick, ten seconds in.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(values), 60000);
            const auto& shown = zav.window->state().ChannelDisplay;
            QCOMPARE(bytesOf(values), ValueExport::content(1, shown[0], shown[1], shown[2]));

            frmAbout about(dataFolder());
            QCOMPARE(about.findChild<QLabel*>(QStringLiteral("lblFilesFolder"))->toolTip(),
                     QStringLiteral("Event log and Value.ini: ") + dataFolder());
        }
        QCOMPARE(eventLogTexts(log).last(), QStringLiteral("ZAV Software closed"));
        QVERIFY(!eventLogTexts(log).join(u'\n').contains(u'?')); // every line date, time, text
        QVERIFY(QDir(program.path()).isEmpty());

        // The reason begins the file only.
        const qsizetype before = eventLogTexts(log).size();
        {
            Installed again(program.path());
            QCOMPARE(eventLogTexts(log).mid(before, 3), started);
        }
        QCOMPARE(eventLogTexts(log).count(why), 1);
    }

    // A program folder that can be written keeps both files, as it always has.
    void writableProgramFolderKeepsThem() {
        QTemporaryDir program;
        Session session;
        frmMain window(session, program.path(), {QStringLiteral("zav")});
        window.setProcessEnd([] {});
        window.Load();
        QCOMPARE(eventLogTexts(QDir(program.path()).filePath(QStringLiteral("Log.txt"))).mid(0, 2),
                 (QStringList{QStringLiteral("---------------------"),
                              QStringLiteral("ZAV Software started")}));
        QVERIFY(!QFile::exists(QDir(dataFolder()).filePath(QStringLiteral("Log.txt"))));
        window.Unload();
    }
};

QTEST_MAIN(TestFilesFolder)
#include "test_filesfolder.moc"
