#include "publish/modbus/ModbusServer.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QModbusDataUnitMap>
#include <QTcpSocket>
#include <algorithm>
#include <memory>
#include <utility>

namespace publish {

// Qt asks it about every new connection; the server decides.
class Doorman final : public QModbusTcpConnectionObserver {
public:
    explicit Doorman(ModbusServer& server) : server_(server) {}
    bool acceptNewConnection(QTcpSocket* newClient) override { return server_.admit(newClient); }

private:
    ModbusServer& server_;
};

ModbusServer::ModbusServer(const ModbusImage& image, ModbusClock clock, QObject* parent)
    : QModbusTcpServer(parent), image_(image), clock_(std::move(clock)) {
    QModbusDataUnitMap map;
    map.insert(QModbusDataUnit::InputRegisters,
               {QModbusDataUnit::InputRegisters, 0, ModbusImage::InputRegisterCount});
    map.insert(QModbusDataUnit::DiscreteInputs,
               {QModbusDataUnit::DiscreteInputs, 0, ModbusImage::DiscreteInputCount});
    setMap(map);
    // The server owns its observer.
    installConnectionObserver(std::make_unique<Doorman>(*this).release());
}

ModbusServer::~ModbusServer() {
    close();
}

void ModbusServer::close() {
    // Qt's server frees what it keeps for a client when the client's socket is deleted,
    // which it leaves to the event loop; a server closed or deleted before that leaks it.
    // The clients are ended and their sockets deleted first.
    const QList<QTcpSocket*> clients = findChildren<QTcpSocket*>();
    for (QTcpSocket* client : clients) {
        client->abort();
        QCoreApplication::sendPostedEvents(client, QEvent::DeferredDelete);
    }
    QModbusTcpServer::close();
}

void ModbusServer::allowOnly(const QStringList& clients) {
    allowed_.clear();
    for (const QString& client : clients)
        allowed_.append(QHostAddress(client));
}

bool ModbusServer::admit(QTcpSocket* client) {
    // Qt's server keeps its clients as children and drops them when they disconnect;
    // counting them there misses none, however a connection ended.
    const QList<QTcpSocket*> sockets = findChildren<QTcpSocket*>();
    const auto connected = std::count_if(sockets.begin(), sockets.end(), [client](QTcpSocket* s) {
        return s != client && s->state() == QAbstractSocket::ConnectedState;
    });
    if (connected >= MaxClients)
        return false;
    if (!allowed_.isEmpty()) {
        // An IPv4 client of an IPv4 listener can still be reported as ::ffff:a.b.c.d.
        bool isV4 = false;
        const QHostAddress peer(client->peerAddress().toIPv4Address(&isV4));
        if (!isV4 || !allowed_.contains(peer))
            return false;
    }
    // A client gone without a word (a cable pulled) is found out in the end.
    client->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    return true;
}

QModbusResponse ModbusServer::processRequest(const QModbusPdu& request) {
    switch (request.functionCode()) {
    case QModbusPdu::ReadDiscreteInputs:
    case QModbusPdu::ReadInputRegisters:
        return QModbusTcpServer::processRequest(request);
    default:
        return QModbusExceptionResponse(request.functionCode(),
                                        QModbusExceptionResponse::IllegalFunction);
    }
}

bool ModbusServer::readData(QModbusDataUnit* newData) const {
    const QModbusDataUnit::RegisterType table = newData->registerType();
    const int size = table == QModbusDataUnit::InputRegisters   ? ModbusImage::InputRegisterCount
                     : table == QModbusDataUnit::DiscreteInputs ? ModbusImage::DiscreteInputCount
                                                                : 0;
    const int first = newData->startAddress();
    const auto count = int(newData->valueCount());
    if (first < 0 || count < 1 || first + count > size)
        return false;
    // In UTC: only an age is taken from it, and the local time would be looked up in the
    // time zone files at every read.
    const QDateTime now = clock_ ? clock_() : QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        const int address = first + i;
        newData->setValue(i, table == QModbusDataUnit::InputRegisters
                                 ? image_.inputRegister(address, now)
                                 : quint16(image_.discreteInput(address) ? 1 : 0));
    }
    return true;
}

bool ModbusServer::writeData(const QModbusDataUnit& /*unit*/) {
    return false; // read-only; writes never get this far
}

} // namespace publish
