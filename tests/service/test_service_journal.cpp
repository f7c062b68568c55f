// zavd's journal against a module that answers what it likes: journald ends an entry at
// a NUL or a line break and reads a following "<0>" as the next entry's priority, so a
// reply must reach the log escaped, one entry per line.
#include "ZavdProcess.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr char ForgedBytes[] = "NAK\0<0>zavd: INJECTED\n<0>zavd: INJECTED\x1b[2J";
const QByteArray Forged(ForgedBytes, sizeof ForgedBytes - 1);
} // namespace

class TestServiceJournal : public QObject {
    Q_OBJECT
private slots:
    void forgedReplyStaysOneEscapedEntry();
};

void TestServiceJournal::forgedReplyStaysOneEscapedEntry() {
    // A module that greets and answers every request with the forged reply.
    QTcpServer module;
    QVERIFY(module.listen(QHostAddress(QStringLiteral("127.0.9.11")), 50013));
    QList<QTcpSocket*> peers;
    connect(&module, &QTcpServer::newConnection, &module, [&] {
        while (QTcpSocket* peer = module.nextPendingConnection()) {
            peers << peer;
            peer->write(Forged);
            connect(peer, &QTcpSocket::readyRead, peer, [peer] {
                peer->readAll();
                peer->write(Forged);
            });
        }
    });

    QTemporaryDir dir;
    ZavdProcess zavd(dir.path());
    QVERIFY(zavd.writeConfig("[module.a]\naddress = 127.0.9.11\n"));
    QVERIFY2(zavd.start({QStringLiteral("--verbose")}), qPrintable(zavd.errorText()));

    const QString escaped = QStringLiteral(R"(NAK\0<0>zavd: INJECTED <0>zavd: INJECTED\x1b[2J)");
    const QString line = zavd.waitForLine(QStringLiteral("^<7>a: RX : "));
    QCOMPARE(line, QStringLiteral("<7>a: RX : ") + escaped);
    for (const QString& each : zavd.lines()) {
        QVERIFY2(!each.startsWith(QStringLiteral("<0>")), qPrintable(each));
        for (const QChar c : each)
            QVERIFY2(c.unicode() >= 0x20, qPrintable(each));
    }
}

QTEST_GUILESS_MAIN(TestServiceJournal)
#include "test_service_journal.moc"
