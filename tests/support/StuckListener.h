#pragma once

#include <QString>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// A listener on loopback that never accepts, with a backlog of 0: once its queue is
// full the system drops further connection attempts, which then hang, as attempts to
// a module that is switched off do.
//
//   StuckListener listener("127.0.0.163", 50013);
//   if (!listener.listening() || !listener.fill())
//       QSKIP("no hanging connection attempt on this system");
//   ... a connection attempt to 127.0.0.163:50013 now stays in "connecting" ...
class StuckListener {
public:
    StuckListener(const char* address, quint16 port)
        : address_(QString::fromLatin1(address)), port_(port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &where.sin_addr);
        listening_ = fd_ >= 0 &&
                     ::bind(fd_, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0 &&
                     ::listen(fd_, 0) == 0;
    }
    ~StuckListener() {
        fillers_.clear();
        if (fd_ >= 0)
            ::close(fd_);
    }
    StuckListener(const StuckListener&) = delete;
    StuckListener& operator=(const StuckListener&) = delete;

    bool listening() const { return listening_; }

    // Fills the queue until an attempt hangs; false when the system accepts every one.
    bool fill() {
        for (int i = 0; i < 8; ++i) {
            fillers_.push_back(std::make_unique<QTcpSocket>());
            fillers_.back()->connectToHost(address_, port_);
            if (!fillers_.back()->waitForConnected(300))
                return true;
        }
        return false;
    }

private:
    QString address_;
    quint16 port_;
    int fd_ = -1;
    bool listening_ = false;
    std::vector<std::unique_ptr<QTcpSocket>> fillers_;
};
