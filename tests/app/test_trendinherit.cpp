// What the trend window's process is started with: its standard input, output and
// error, and nothing else the program holds, even what was opened without close-on-exec
// (as the MQTT library opens its socket and wake-up pair).
#include "app/TrendProcess.h"
#include "core/ModuleState.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A descriptor the test holds open, inheritable, for the one start.
class OpenFd {
public:
    explicit OpenFd(int fd) : fd_(fd) {}
    ~OpenFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenFd(const OpenFd&) = delete;
    OpenFd& operator=(const OpenFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A TCP connection on loopback, as the broker's: the listener's end is returned, the
// connected one kept in peer.
int connectedSocket(std::unique_ptr<OpenFd>& peer) {
    auto listener = std::make_unique<OpenFd>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if (::bind(listener->get(), raw, length) != 0 || ::listen(listener->get(), 1) != 0 ||
        ::getsockname(listener->get(), raw, &length) != 0)
        return -1;
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(client, raw, length) != 0)
        return -1;
    peer = std::move(listener);
    return client;
}

int makeInheritable(const QString& kind, std::unique_ptr<OpenFd>& keep) {
    if (kind == u"socket")
        return connectedSocket(keep);
    if (kind == u"pipe") {
        int ends[2] = {-1, -1};
        if (::pipe(ends) != 0)
            return -1;
        keep = std::make_unique<OpenFd>(ends[0]);
        return ends[1];
    }
    if (kind == u"file")
        return ::open("/dev/null", O_RDONLY);
    // Far above what the program holds: nothing below it may be all that is closed.
    const int low = ::open("/dev/null", O_RDONLY);
    const int high = ::dup2(low, 1000);
    ::close(low);
    return high;
}

QStringList linesOf(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
} // namespace

class TestTrendInherit : public QObject {
    Q_OBJECT
private slots:
    void childGetsOnlyItsStandardDescriptors_data();
    void childGetsOnlyItsStandardDescriptors();
};

void TestTrendInherit::childGetsOnlyItsStandardDescriptors_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("connected socket") << "socket";
    QTest::newRow("pipe") << "pipe";
    QTest::newRow("file") << "file";
    QTest::newRow("high number") << "high";
}

void TestTrendInherit::childGetsOnlyItsStandardDescriptors() {
    QFETCH(QString, kind);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString listName = folder.filePath(QStringLiteral("fds"));
    qputenv("ZAV_FD_LIST", QFile::encodeName(listName));

    std::unique_ptr<OpenFd> keep;
    const OpenFd held(makeInheritable(kind, keep));
    QVERIFY(held.get() > 2);
    QCOMPARE(::fcntl(held.get(), F_GETFD) & FD_CLOEXEC, 0);

    const ModuleState state;
    TrendProcess trend(state, QStringLiteral(ZAV_FD_LISTER));
    QSignalSpy finished(&trend, &TrendProcess::finished);
    QCOMPARE(trend.open(folder.path(), 0, nullptr, QTimeZone::utc()), QString());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(listName), 30000);
    trend.close();
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
    QCOMPARE(linesOf(listName), (QStringList{"0", "1", "2"}));
}

QTEST_GUILESS_MAIN(TestTrendInherit)
#include "test_trendinherit.moc"
