#pragma once

// Connections from one peer address that never finish a request: every other one says
// nothing, the rest trickle a header byte a second. One the server ends is opened
// again at once, as a stubborn client would, so the server is never free of them while
// the event loop runs.
//
//   SlowClients slow(QStringLiteral("127.0.0.203"), host, port, 16);
//   QTRY_COMPARE(slow.connected(), 16);

#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <vector>

class SlowClients : public QObject {
public:
    SlowClients(const QString& from, const QString& host, quint16 port, int count)
        : from_(from), host_(host), port_(port) {
        for (int i = 0; i < count; ++i)
            open(i % 2 == 1);
        trickle_.setInterval(1000);
        connect(&trickle_, &QTimer::timeout, this, [this] {
            for (Client& c : clients_)
                if (c.trickles && c.socket->state() == QAbstractSocket::ConnectedState)
                    c.socket->write(Header.mid(c.sent++ % Header.size(), 1));
        });
        trickle_.start();
    }

    // Ended by the test, not the server: none comes back.
    ~SlowClients() override {
        for (Client& c : clients_)
            c.socket->disconnect(this);
    }
    SlowClients(const SlowClients&) = delete;
    SlowClients& operator=(const SlowClients&) = delete;

    int connected() const {
        int n = 0;
        for (const Client& c : clients_)
            n += c.socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return n;
    }
    // Whether the server has ended each of them at least once, silent and trickling.
    bool eachEnded() const {
        for (const Client& c : clients_)
            if (c.ended == 0)
                return false;
        return true;
    }

private:
    struct Client {
        QTcpSocket* socket;
        bool trickles;
        qsizetype sent = 0;
        int ended = 0;
    };
    inline static const QByteArray Header = "GET /metrics HTTP/1.1\r\nX-Slow: aaaaaaaa";

    void open(bool trickles) {
        clients_.push_back({nullptr, trickles});
        connectClient(clients_.size() - 1);
    }

    void connectClient(std::size_t index) {
        Client& c = clients_[index];
        if (c.socket != nullptr)
            c.socket->deleteLater();
        c.socket = new QTcpSocket(this);
        c.sent = 0;
        QTcpSocket* socket = c.socket;
        socket->bind(QHostAddress(from_));
        connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        connect(socket, &QTcpSocket::disconnected, this, [this, index] {
            ++clients_[index].ended;
            connectClient(index);
        });
        socket->connectToHost(QHostAddress(host_), port_);
    }

    QString from_;
    QString host_;
    quint16 port_;
    std::vector<Client> clients_;
    QTimer trickle_;
};
