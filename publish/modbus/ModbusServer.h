#pragma once

#include "publish/ListenAddress.h"
#include "publish/modbus/ModbusAdapter.h"
#include "publish/modbus/ModbusFrame.h"
#include "publish/modbus/ModbusUnits.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace publish {

// Wall time for the age register; tests hand in their own. Called on the server's thread.
using ModbusClock = std::function<QDateTime()>;
// One line for the log, from the server's thread.
using ModbusLog = std::function<void(const QString& line)>;

// Modbus TCP on libmodbus, on a thread of its own with one poll loop over the listening
// socket and its clients, so no client can hold up the thread that measures. Function
// 02 (discrete inputs) and 04 (input registers) only, values computed at the moment of
// the read from the unit the request names; a unit no module has gets "gateway target
// failed to respond" (0x0B), everything else, writes included, "illegal function",
// addresses outside the map "illegal data address". A malformed header closes its
// connection.
class ModbusServer {
public:
    // Connected at a time. A client that connects and stays silent keeps its connection
    // up to the idle time, so without a limit such clients would use up the process's
    // file descriptors; when full, the connection longest without a request goes.
    static constexpr int MaxClients = ModbusMaxClients;
    // From one address, so one client cannot take every place.
    static constexpr int MaxPerPeer = 4;

    ModbusServer(std::shared_ptr<const ModbusUnits> units, ModbusClock clock, ModbusLog log = {});
    ~ModbusServer();
    ModbusServer(const ModbusServer&) = delete;
    ModbusServer& operator=(const ModbusServer&) = delete;

    // Only these IPv4 addresses may connect; an empty list lets every client in.
    void allowOnly(const QStringList& clients);
    void setIdleSeconds(int seconds) { idle_ = std::chrono::seconds(seconds); }

    // Binds and starts serving; false with the reason in *error.
    bool listen(const ListenAddress& address, QString* error);
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        int fd = -1;
        std::uint32_t peer = 0;
        Clock::time_point lastRequest;
        std::array<std::uint8_t, modbusframe::MaxFrame> buffer{};
        std::size_t used = 0;
        bool closing = false;
    };
    struct PeerLog {
        Clock::time_point last;
        int unlogged = 0;
    };

    void run(const std::stop_token& stop);
    void accept(Clock::time_point now);
    void admit(int fd, std::uint32_t peer, Clock::time_point now);
    void receive(Connection& c, Clock::time_point now);
    void drop(Connection& c, const QString& why, Clock::time_point now);
    // Closes the connections marked and those idle too long.
    void sweep(Clock::time_point now);
    int pollTimeoutMs(Clock::time_point now) const;

    std::shared_ptr<const ModbusUnits> units_;
    ModbusClock clock_;
    ModbusLog log_;
    std::vector<std::uint32_t> allowed_;
    std::chrono::seconds idle_{ModbusSettings::DefaultIdleSeconds};

    // libmodbus's context (the replies are built and sent by it) and register table.
    struct Library;
    std::unique_ptr<Library> modbus_;
    int listener_ = -1;
    // Out of descriptors, a waiting connection cannot be taken: the listener rests until
    // then instead of waking the loop at once again.
    Clock::time_point acceptAgain_;
    int wake_ = -1;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::map<std::uint32_t, PeerLog> peerLogs_;
    std::jthread thread_;
};

} // namespace publish
