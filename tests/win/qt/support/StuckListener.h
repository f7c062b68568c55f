#pragma once

// The Windows build's StuckListener (tests/support/StuckListener.h), on Winsock2: a
// listener on loopback that never accepts, with the smallest backlog, so that further
// connection attempts hang once its queue is full.
#include <QString>
#include <QTcpSocket>
#include <memory>
#include <vector>
#include <winsock2.h>
#include <ws2tcpip.h>

class StuckListener {
public:
    StuckListener(const char* address, quint16 port)
        : address_(QString::fromLatin1(address)), port_(port) {
        WSADATA data{};
        started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &where.sin_addr);
        listening_ =
            socket_ != INVALID_SOCKET &&
            ::bind(socket_, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0 &&
            ::listen(socket_, 0) == 0;
    }
    ~StuckListener() {
        fillers_.clear();
        if (socket_ != INVALID_SOCKET)
            ::closesocket(socket_);
        if (started_)
            ::WSACleanup();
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
    SOCKET socket_ = INVALID_SOCKET;
    bool started_ = false;
    bool listening_ = false;
    std::vector<std::unique_ptr<QTcpSocket>> fillers_;
};
