// The connection manager: opening and closing the link, sending, the socket's
// error event and the link-state display.
#include "link/Link.h"

#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "core/Surface.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "link/Winsock.h"

#include <array>

namespace {
struct LinkStateLook {
    const char* text;
    quint8 red, green, blue;
};

// Indexed by the socket's state number.
constexpr std::array<LinkStateLook, 10> linkStates{{
    {"closed", 224, 224, 224},
    {"open", 255, 255, 0},
    {"listen", 255, 255, 0},
    {"Verbindung anstehend", 255, 255, 0},
    {"Host-Name wird aufgelöst", 255, 255, 0},
    {"Host-Name wurde aufgelöst", 255, 255, 0},
    {"open...", 255, 255, 0},
    {"connected", 0, 255, 0},
    {"ZAV closed connection", 255, 0, 0},
    {"Error", 255, 0, 0},
}};

const LinkStateLook& lookOf(int state) {
    return linkStates.at(std::size_t(state));
}

QString SocketStateText(int state) {
    return QString::fromUtf8(lookOf(state).text);
}

// Leading and trailing blanks only, as the console and the handlers pad them.
QString trimBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == u' ')
        ++first;
    while (last > first && text[last - 1] == u' ')
        --last;
    return text.mid(first, last - first);
}
} // namespace

Link::Link(ModuleState& state, MainFormVars& form, const EventLog& log, Winsock& socket,
           Surface& surface, LinkHost& host)
    : state_(state), form_(form), log_(log), socket_(socket), surface_(surface), host_(host),
      feed_(state) {
    QObject::connect(&socket_, &Winsock::dataArrival, &events_, [this] { DataArrival(); });
    QObject::connect(
        &socket_, &Winsock::errorOccurred, &events_,
        [this](int number, const QString& description) { WinsockError(number, description); });
}

int Link::socketState() const {
    return socket_.state();
}

void Link::closeSocket() {
    socket_.close();
}

void Link::connect() {
    const auto error = attempt([&] {
        surface_.addLogLine(QStringLiteral("Verbinden"));
        surface_.addLogLine(QStringLiteral("Adresse: ") + state_.ModuleIP);
        if (socketState() != Winsock::Closed) {
            surface_.addLogLine(QStringLiteral("Verbindung schließen"));
            closeSocket();
            return;
        }
        if (state_.LinkEnabled != 1)
            return;
        // A new connection: the module owes its "ZAV1", and no "END" has gone out on it.
        endSent_ = false;
        awaitingReply_ = true;
        waitedTicks_ = 0;
        socket_.connectTo(state_.ModuleIP, ModulePort);
        surface_.addLogLine(QStringLiteral("Port: ") + QString::number(socket_.remotePort()));
        surface_.setCaption(Ctl::lblIP, state_.ModuleIP);
        surface_.setCaption(Ctl::lblalias, state_.ModuleAlias);
    });
    if (error) {
        // This trap shows its error in the on-screen log as well.
        surface_.addLogLine(error->bracketLine());
        log_.writeTrap(QStringLiteral("connect Sub"), *error);
    }
}

void Link::TX_Data() {
    log_.trap(QStringLiteral("TX_Data Sub"), [&] {
        if (socketState() != Winsock::Connected)
            return;
        const QString command = trimBlanks(state_.TxCommand);
        if (command.isEmpty())
            return;
        socket_.sendData(command.toLatin1());
        if (command == protocol::End) {
            // The program ends the exchange: a close by the module is expected now.
            endSent_ = true;
            stopWaiting();
        }
        surface_.addLogLine(QStringLiteral("TX : ") + command);
    });
}

void Link::sendSequenceRequest(const QString& request) {
    state_.TxCommand = request;
    TX_Data();
    awaitingReply_ = true;
    waitedTicks_ = 0;
}

void Link::stopWaiting() {
    awaitingReply_ = false;
    waitedTicks_ = 0;
}

void Link::WinsockError(int number, const QString& description) {
    surface_.addLogLine(description);
    closeSocket();
    state_.ReconnectCounter = 1;
    stopWaiting();
    surface_.addLogLine(QStringLiteral("Error: ") + QString::number(number) + u' ' + description);
    host_.ClearDisplay();
    feed_.linkLost(SnapshotFeed::LossCause::SocketError);
}

void Link::ShowLinkState() {
    surface_.setCaption(Ctl::btn_Status, SocketStateText(socketState()));
    surface_.addLogLine(QStringLiteral("Connection: ") + SocketStateText(socketState()));
    surface_.setCaption(Ctl::StatusPanel1,
                        QStringLiteral("Status: ") + SocketStateText(socketState()));
    surface_.setCaption(Ctl::lblVerbindungsstatus, SocketStateText(socketState()));
    const LinkStateLook& look = lookOf(socketState());
    surface_.setStatusColour(look.red, look.green, look.blue);
    if (socketState() == Winsock::ClosedByPeer) {
        closeSocket();
        surface_.addLogLine(QStringLiteral("Close"));
        // The module hung up without being told "END" (restart, power loss, its own
        // fault): without this the link would stay down and the window would keep
        // showing old values as current.
        if (!endSent_ && state_.LinkEnabled == 1) {
            stopWaiting();
            host_.ClearDisplay();
            state_.ReconnectCounter = 1;
            log_.WriteLog(QStringLiteral("ZAV closed connection"));
            feed_.linkLost(SnapshotFeed::LossCause::ClosedByModule);
        }
    }
    form_.LastSocketState = qint16(socketState());
}
