/*
 * Exercises the export of displayed channel values to an INI file, from the exact bytes to the
 * timer ticks that trigger a write. The exporter reads the values from the shared state, the check
 * box and interval from the surface, and its tick counter from the form variables, so a test
 * steers it by setting those and calling tick or iniwrite. A write counter in the state goes into
 * the file and tells how many writes took place. Failures of the file system are expected in the
 * event log, while a bad interval or an overflowing tick counter reaches the caller as an
 * exception.
 */
#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "core/RuntimeError.h"
#include "measure/INI.h"
#include "support/EventLogTexts.h"
#include "support/FakeSurface.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Root writes into a read-only folder by CAP_DAC_OVERRIDE. This thread takes it out of
// its effective set while the object lives (it stays permitted and comes back after),
// so a read-only folder refuses root as it refuses any user.
class DacOverrideDropped {
public:
    // Keeps the full set in saved_ and changes a copy, so the destructor can put back exactly what
    // was there. If either call fails, active_ stays false and nothing is restored; the test then
    // finds out by probing the folder.
    DacOverrideDropped() {
        if (!transfer(SYS_capget, saved_))
            return;
        Caps reduced = saved_;
        // CAP_DAC_OVERRIDE has a number below 32, so its bit lies in the first of the two 32-bit
        // words. The permitted set is untouched, which is what allows the destructor to raise the
        // bit again.
        reduced[0].effective &= ~(1U << CAP_DAC_OVERRIDE);
        active_ = transfer(SYS_capset, reduced);
    }
    ~DacOverrideDropped() {
        if (active_)
            transfer(SYS_capset, saved_);
    }
    // A copy would restore the saved set a second time, possibly while the first object still
    // needs it dropped.
    DacOverrideDropped(const DacOverrideDropped&) = delete;
    DacOverrideDropped& operator=(const DacOverrideDropped&) = delete;

private:
    using Caps = std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3>;
    // Serves both directions: with SYS_capget the kernel fills caps, with SYS_capset it reads
    // them. The raw system call acts on the calling thread alone, so other threads keep their
    // rights.
    static bool transfer(long call, Caps& caps) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0}; // 0: this thread
        return syscall(call, &header, caps.data()) == 0;
    }
    Caps saved_{};
    bool active_ = false;
};

// Tries to create a file instead of reading permission bits, because the bits do not tell what a
// privileged process may do. NewOnly makes it a test of creating, not of opening something that
// exists.
bool folderTakesNewFiles(const QString& folder) {
    QFile probe(folder + QStringLiteral("/probe"));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    probe.remove();
    return true;
}
} // namespace

class TestValueExport : public QObject {
    Q_OBJECT
private:
    // Held by pointer so that init can give each test an empty folder; replacing it deletes the
    // old one with its files.
    std::unique_ptr<QTemporaryDir> dir;
    ModuleState state;
    MainFormVars form;
    FakeSurface surface;
    std::unique_ptr<EventLog> log;
    std::unique_ptr<ValueExport> exporter;

    QString iniPath() const { return dir->filePath(QStringLiteral("Value.ini")); }
    // Gives an empty array when the file cannot be opened, so tests about a file that must not
    // exist ask QFile::exists instead.
    QByteArray iniBytes() const {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList logTexts() const { return eventLogTexts(state.LogFilePath); }
    // Builds a new exporter for another path over the same state, form and surface, so counters
    // set before or after the call apply to it.
    void useFile(const QString& path) {
        exporter = std::make_unique<ValueExport>(state, form, surface, *log, path);
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        state = ModuleState{};
        form = MainFormVars{};
        surface = FakeSurface{};
        state.LogFilePath = dir->filePath(QStringLiteral("Log.txt"));
        // The log must exist before useFile, which dereferences it. The defaults that follow are a
        // ticked box and an interval of 7500.
        log = std::make_unique<EventLog>(state);
        useFile(iniPath());
        surface.setChecked(Ctl::chINI, true);
        surface.setCaption(Ctl::txtInterval, QStringLiteral("7500"));
    }

    // Fixes the format down to the byte: CRLF line ends, the keys in this order and an empty line
    // at the end. The second row shows that both qint16 limits are written in full.
    void exactBytes_data() {
        QTest::addColumn<int>("counter");
        QTest::addColumn<QList<int>>("sensors");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("17th write")
            << 17 << QList<int>{23, -4, 0}
            << QByteArray(
                   "[Value]\r\nMessung=17\r\nSensor 1=23\r\nSensor 2=-4\r\nSensor 3=0\r\n\r\n");
        QTest::newRow("extremes") << 0 << QList<int>{-32768, 32767, 800}
                                  << QByteArray("[Value]\r\nMessung=0\r\nSensor 1=-32768\r\n"
                                                "Sensor 2=32767\r\nSensor 3=800\r\n\r\n");
    }
    void exactBytes() {
        QFETCH(int, counter);
        QFETCH(QList<int>, sensors);
        QFETCH(QByteArray, bytes);
        QCOMPARE(ValueExport::content(qint16(counter), qint16(sensors[0]), qint16(sensors[1]),
                                      qint16(sensors[2])),
                 bytes);
    }

    void writesCurrentDisplayValues() {
        // The write counter is raised before the content is built, so the first file carries 1,
        // not 0.
        exporter->iniwrite();
        // Before any reply every sensor line carries 0.
        QCOMPARE(iniBytes(), ValueExport::content(1, 0, 0, 0));
        state.ChannelDisplay = {70, -39, 157};
        exporter->iniwrite();
        QCOMPARE(iniBytes(), ValueExport::content(2, 70, -39, 157));
        QCOMPARE(state.ValueIniCounter, qint16(2));
        QVERIFY(logTexts().isEmpty());
    }

    // Ticks at which the file was written; a tick appears twice for a double write.
    void tickCounterRules_data() {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QList<int>>("writeTicks");
        // The first write comes on tick 20 and the next once the counter exceeds the interval, at
        // 7501. The counter then goes back to 20, not to 0, so the following write is 7481 ticks
        // later, at 14982.
        QTest::newRow("default 7500") << "7500" << 15000 << QList<int>{20, 7501, 14982};
        // The counter passes 5 before it ever reaches 20, and restarting from 20 keeps it above
        // the interval, so every later tick writes.
        QTest::newRow("5: every tick from the 6th") << "5" << 10 << QList<int>{6, 7, 8, 9, 10};
        QTest::newRow("19: twice on the 20th") << "19" << 22 << QList<int>{20, 20, 21, 22};
        // The fraction counts: 20 is above 19.5, so both rules apply on the same tick. Rounded to
        // 20 the interval would give a single write, as in the last row.
        QTest::newRow("19.5: twice on the 20th") << "19.5" << 21 << QList<int>{20, 20, 21};
        QTest::newRow("20: once on the 20th") << "20" << 22 << QList<int>{20, 21, 22};
    }
    void tickCounterRules() {
        QFETCH(QString, interval);
        QFETCH(int, ticks);
        QFETCH(QList<int>, writeTicks);
        surface.setCaption(Ctl::txtInterval, interval);
        QList<int> written;
        for (int tick = 1; tick <= ticks; ++tick) {
            const qint16 before = state.ValueIniCounter;
            exporter->tick();
            // The write counter goes up by one for each write, so its growth during a tick is the
            // number of writes in that tick.
            for (int w = before; w < state.ValueIniCounter; ++w)
                written << tick;
        }
        QCOMPARE(written, writeTicks);
        QCOMPARE(surface.log,
                 QStringList(writeTicks.size(), QStringLiteral("INI Write ausgeführt")));
        // The file holds the last write, whose number is the total count.
        QCOMPARE(iniBytes(), ValueExport::content(qint16(writeTicks.size()), 0, 0, 0));
    }

    void uncheckedBoxPausesCounting() {
        for (int i = 0; i < 10; ++i)
            exporter->tick();
        surface.setChecked(Ctl::chINI, false);
        for (int i = 0; i < 50; ++i)
            exporter->tick();
        // Fifty ticks with the box unchecked leave the counter at 10; counting goes on from there
        // and does not start over.
        QCOMPARE(form.IniTickCounter, qint16(10));
        surface.setChecked(Ctl::chINI, true);
        for (int i = 0; i < 9; ++i)
            exporter->tick();
        QVERIFY(!QFile::exists(iniPath()));
        exporter->tick(); // the 20th checked tick
        QCOMPARE(state.ValueIniCounter, qint16(1));
    }

    void intervalThatIsNoNumberRaisesAfterFirstWrite() {
        surface.setCaption(Ctl::txtInterval, QStringLiteral("sieben"));
        // The next tick makes it 19, where no first write is due, so the exception comes with
        // nothing written.
        form.IniTickCounter = 18;
        QVERIFY_THROWS_EXCEPTION(RuntimeError, exporter->tick());
        QCOMPARE(form.IniTickCounter, qint16(19));
        // On the 20th tick the first write happens before the interval is read.
        try {
            exporter->tick();
            QFAIL("no error raised");
        } catch (const RuntimeError& error) {
            QCOMPARE(error.bracketLine(), QStringLiteral("[13] Type mismatch"));
        }
        // The counter is raised before the interval is read, so the failed tick still counts.
        QCOMPARE(form.IniTickCounter, qint16(20));
        QCOMPARE(state.ValueIniCounter, qint16(1));
        QCOMPARE(surface.log, QStringList{QStringLiteral("INI Write ausgeführt")});
    }

    void tickCounterStopsAtItsLimit() {
        // An interval above 32767 can never be exceeded by a qint16 counter, so counting runs into
        // the upper limit. Starting at 32766 is already past 20, which is why no file appears.
        surface.setCaption(Ctl::txtInterval, QStringLiteral("40000"));
        form.IniTickCounter = 32766;
        exporter->tick();
        QCOMPARE(form.IniTickCounter, qint16(32767));
        try {
            exporter->tick();
            QFAIL("no error raised");
        } catch (const RuntimeError& error) {
            QCOMPARE(error.bracketLine(), QStringLiteral("[6] Overflow"));
        }
        QCOMPARE(form.IniTickCounter, qint16(32767));
        QVERIFY(!QFile::exists(iniPath()));
    }

    void thirtyThousandthWriteSwitchesExportOff() {
        // The next write would be number 30000. At that point the counter goes back to 0, the file
        // is written with 0 and the box is unchecked.
        state.ValueIniCounter = 29999;
        form.IniTickCounter = 19;
        exporter->tick();
        QCOMPARE(state.ValueIniCounter, qint16(0));
        QVERIFY(!surface.isChecked(Ctl::chINI));
        QCOMPARE(iniBytes(), ValueExport::content(0, 0, 0, 0));

        QFile::remove(iniPath());
        // With the box now off, 30 more ticks neither count nor bring the deleted file back.
        for (int i = 0; i < 30; ++i)
            exporter->tick();
        QVERIFY(!QFile::exists(iniPath()));
        QCOMPARE(form.IniTickCounter, qint16(20));
    }

    void replacesFileWhole() {
        exporter->iniwrite();
        const QByteArray first = iniBytes();
        // A reader that opened the old file keeps reading all of it.
        QFile reader(iniPath());
        // The handle stays on the old file, which on Linux lives on while open even after another
        // file takes its name. Writing in place would instead let this reader see the new content.
        QVERIFY(reader.open(QIODevice::ReadOnly));
        state.ChannelDisplay = {1111, 2222, 3333};
        exporter->iniwrite();
        QCOMPARE(reader.readAll(), first);
        QCOMPARE(iniBytes(), ValueExport::content(2, 1111, 2222, 3333));
        // Nothing but the export itself is left in the folder.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Value.ini")});
    }

    // A program folder that refuses new files, with Value.ini and Log.txt made in it
    // beforehand: the temporary file of the replace cannot be made there.
    void readOnlyFolder_data() {
        QTest::addColumn<bool>("fileWritable");
        QTest::newRow("writable file: written in place") << true;
        QTest::newRow("read-only file: the trap") << false;
    }
    void readOnlyFolder() {
        QFETCH(bool, fileWritable);
        // Longer than the new content, so a write in place must cut off the rest.
        const QByteArray old = ValueExport::content(9999, -32768, -32768, -32768) + "old\r\n";
        QFile ini(iniPath());
        QVERIFY(ini.open(QIODevice::WriteOnly) && ini.write(old) == old.size());
        ini.close();
        // The log is created in advance because the folder will refuse new files, and the failing
        // row needs somewhere to log its error.
        QFile logFile(state.LogFilePath);
        QVERIFY(logFile.open(QIODevice::WriteOnly));
        logFile.close();
        if (!fileWritable)
            QVERIFY(ini.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        // Read and execute rights still allow listing the folder and opening files in it; without
        // the write right nothing can be created, renamed or deleted there.
        QVERIFY(QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // Runs on every way out, including a failed check or a skip. Without the write right back
        // on the folder, QTemporaryDir could not delete the files in it.
        const auto reopen = qScopeGuard([&] {
            QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
        });
        // Must come after the files are prepared and before the probe. It also makes the read-only
        // Value.ini refuse root, since the capability bypasses file permissions as well as those
        // of folders.
        const DacOverrideDropped asAnyUser;
        if (folderTakesNewFiles(dir->path()))
            QSKIP("this process writes into a read-only folder and cannot give that up");

        state.ChannelDisplay = {70, -39, 157};
        exporter->iniwrite();

        if (fileWritable) {
            QCOMPARE(iniBytes(), ValueExport::content(1, 70, -39, 157));
            QCOMPARE(logTexts(), QStringList{});
        } else {
            // When the file cannot be written either, the old content has to survive complete, and
            // the error is logged under the name of the routine.
            QCOMPARE(iniBytes(), old);
            const QStringList lines = logTexts();
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines[0], QStringLiteral("iniwrite Sub"));
            QVERIFY2(lines[1].startsWith(QStringLiteral("[75] ")), qPrintable(lines[1]));
        }
        // No temporary file may remain, whichever way the write went.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("Log.txt"), QStringLiteral("Value.ini")}));
    }

    void unwritableFolderGoesToTrap() {
        // A file where the folder should be: unwritable even for root.
        QFile blocker(dir->filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        useFile(dir->filePath(QStringLiteral("blocker/Value.ini")));
        // One tick before the first write, so the single tick below triggers it.
        form.IniTickCounter = 19;

        exporter->tick();
        // The write is counted and listed on the surface even though no file could be made, and
        // tick returns normally because iniwrite logs the error itself.
        QCOMPARE(state.ValueIniCounter, qint16(1));
        QCOMPARE(surface.log, QStringList{QStringLiteral("INI Write ausgeführt")});
        const QStringList lines = logTexts();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("iniwrite Sub"));
        // The prefix with its space is 5 characters long, so a greater size means that an error
        // text follows the number.
        QVERIFY2(lines[1].startsWith(QStringLiteral("[75] ")) && lines[1].size() > 5,
                 qPrintable(lines[1]));
    }
};

QTEST_GUILESS_MAIN(TestValueExport)
#include "test_valueexport.moc"
