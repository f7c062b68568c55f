#pragma once

#include "publish/modbus/ModbusAdapter.h"
#include "publish/modbus/ModbusImage.h"

#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QModbusTcpServer>
#include <QStringList>
#include <functional>

class QTcpSocket;

namespace publish {

// Wall time for the age register; tests hand in their own.
using ModbusClock = std::function<QDateTime()>;

// Qt's Modbus TCP server over an image: function 02 (discrete inputs) and 04 (input
// registers) only, values computed at the moment of the read. Everything else, writes
// included, gets "illegal function"; addresses outside the map "illegal data address".
class ModbusServer final : public QModbusTcpServer {
    Q_OBJECT

public:
    // Connected at a time. A client that connects and stays silent keeps its connection,
    // so without a limit such clients would use up the process's file descriptors.
    static constexpr int MaxClients = ModbusMaxClients;

    ModbusServer(const ModbusImage& image, ModbusClock clock, QObject* parent = nullptr);
    ~ModbusServer() override;

    // Only these IPv4 addresses may connect; an empty list lets every client in.
    void allowOnly(const QStringList& clients);

protected:
    void close() override;
    QModbusResponse processRequest(const QModbusPdu& request) override;
    bool readData(QModbusDataUnit* newData) const override;
    bool writeData(const QModbusDataUnit& unit) override;

private:
    friend class Doorman;
    bool admit(QTcpSocket* client);

    const ModbusImage& image_;
    ModbusClock clock_;
    QList<QHostAddress> allowed_;
};

} // namespace publish
