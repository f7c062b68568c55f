/*
 * Checks the search for a system information program and its start, using small shell scripts in
 * temporary folders. GetKeyValue is asked with a registry root, key and value but answers with the
 * path of a program found on PATH; StartSysInfo starts such a program or shows a message box. PATH
 * belongs to the whole process, so each test keeps a PathOverride alive around its call. A fresh
 * recorder per test run catches the boxes.
 */
#include "core/SysInfo.h"
#include "support/MsgBoxRecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using sysinfo::HKEY_LOCAL_MACHINE;

namespace {
const QString MsinfoKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString LocationKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");

// A folder for PATH holding one program with the given script.
void addProgram(const QTemporaryDir& dir, const QString& name, const QByteArray& script) {
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script);
    // Closing writes out the buffered script and leaves no write handle open when it is started.
    file.close();
    // Without the execute bit the system would refuse to run the script.
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                QFileDevice::ExeOwner));
}

// Holds PATH at another value for as long as the object lives. The destructor puts the old value
// back, so a test that returns early from a failed QVERIFY does not spoil PATH for the next one.
class PathOverride {
public:
    explicit PathOverride(const QByteArray& path) : saved_(qgetenv("PATH")) {
        qputenv("PATH", path);
    }
    ~PathOverride() { qputenv("PATH", saved_); }

private:
    QByteArray saved_;
};
} // namespace

class TestSysInfo : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void getKeyValue_data();
    void getKeyValue();
    void startSysInfo_data();
    void startSysInfo();
    void helperGetsOnlyStandardDescriptors();

private:
    // A pointer, because the recorder's life follows init and cleanup, not that of the test
    // object; each data row thus starts with empty lists.
    std::unique_ptr<MsgBoxRecorder> boxes_;
};

void TestSysInfo::init() {
    boxes_ = std::make_unique<MsgBoxRecorder>();
}

void TestSysInfo::cleanup() {
    boxes_.reset();
}

void TestSysInfo::getKeyValue_data() {
    QTest::addColumn<quint32>("root");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("withProgram");
    QTest::addColumn<bool>("found");
    QTest::newRow("program on PATH") << HKEY_LOCAL_MACHINE << MsinfoKey << "PATH" << true << true;
    QTest::newRow("none on PATH") << HKEY_LOCAL_MACHINE << MsinfoKey << "PATH" << false << false;
    // From here on a program is on PATH and the lookup still fails: root, key and value must all
    // be the expected ones.
    QTest::newRow("other root") << quint32(0x80000001) << MsinfoKey << "PATH" << true << false;
    QTest::newRow("other value") << HKEY_LOCAL_MACHINE << MsinfoKey << "Version" << true << false;
    QTest::newRow("location key") << HKEY_LOCAL_MACHINE << LocationKey << "MSINFO" << true << false;
}

void TestSysInfo::getKeyValue() {
    QFETCH(quint32, root);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, withProgram);
    QFETCH(bool, found);
    QTemporaryDir dir;
    if (withProgram)
        addProgram(dir, QStringLiteral("hardinfo"), "#!/bin/sh\n");
    // PATH names this folder alone, so a program installed on the machine cannot turn a "none" row
    // into a hit.
    const PathOverride path(QFile::encodeName(dir.path()));

    // The old content shows that a failed lookup empties the output instead of leaving it as it
    // was.
    QString keyValue = QStringLiteral("left from before");
    QCOMPARE(sysinfo::GetKeyValue(root, key, value, keyValue), found);
    QCOMPARE(keyValue, found ? dir.filePath(QStringLiteral("hardinfo")) : QString());
}

void TestSysInfo::startSysInfo_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("started");
    // An empty script stands for no program at all: no file is written and PATH is set to an empty
    // text.
    QTest::newRow("empty PATH") << QByteArray() << false;
    // $0 is the script's own path, so the marker file lands beside it as kinfocenter.ran.
    QTest::newRow("program found") << QByteArray("#!/bin/sh\necho started > \"$0.ran\"\n") << true;
    // The file is there and executable but its interpreter is not, so the start itself fails and
    // must lead to the same message as a missing program.
    QTest::newRow("program cannot start") << QByteArray("#!/no/such/interpreter\n") << false;
}

void TestSysInfo::startSysInfo() {
    QFETCH(QByteArray, script);
    QFETCH(bool, started);
    QTemporaryDir dir;
    QByteArray pathValue;
    if (!script.isEmpty()) {
        addProgram(dir, QStringLiteral("kinfocenter"), script);
        pathValue = QFile::encodeName(dir.path());
    }
    const PathOverride path(pathValue);

    sysinfo::StartSysInfo();
    if (started) {
        QVERIFY(boxes_->calls.isEmpty());
        // The program runs on its own and may write its marker after StartSysInfo has returned,
        // hence the polling.
        QTRY_VERIFY(QFile::exists(dir.filePath(QStringLiteral("kinfocenter.ran"))));
    } else {
        QCOMPARE(boxes_->texts,
                 QStringList{QStringLiteral("Systeminformationprogramm not available.")});
        QCOMPARE(boxes_->calls[0].title, QStringLiteral("ZAV"));
    }
}

// The helper outlives the program and must hold none of its descriptors, even those
// opened without close-on-exec (as the MQTT library opens its socket).
void TestSysInfo::helperGetsOnlyStandardDescriptors() {
    QTemporaryDir dir;
    const QString listName = dir.filePath(QStringLiteral("fds"));
    // The started program inherits the environment and learns from it where to write its list.
    qputenv("ZAV_FD_LIST", QFile::encodeName(listName));
    // exec replaces the shell with the lister, so the list describes the process that was started
    // and not a child of it.
    addProgram(dir, QStringLiteral("hardinfo2"),
               "#!/bin/sh\nexec '" ZAV_FD_LISTER "' </dev/null\n");
    const PathOverride path(QFile::encodeName(dir.path()));
    const int low = ::open("/dev/null", O_RDONLY);
    // A second descriptor far up at 1000 catches a start that closes only the low numbers.
    const int high = ::dup2(low, 1000);
    QVERIFY(low > 2 && high == 1000);
    // A precondition of the test: this descriptor would survive an exec, so its absence from the
    // list must be the work of the start code.
    QCOMPARE(::fcntl(low, F_GETFD) & FD_CLOEXEC, 0);

    sysinfo::StartSysInfo();
    ::close(low);
    ::close(high);
    QVERIFY(boxes_->calls.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(listName), 30000);
    QFile list(listName);
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLatin1(list.readAll()).split(u'\n', Qt::SkipEmptyParts),
             (QStringList{"0", "1", "2"}));
}

QTEST_GUILESS_MAIN(TestSysInfo)
#include "test_sysinfo.moc"
