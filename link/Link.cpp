// The connection manager: opening and closing the link, sending, the socket's
// error event and the link-state display.
#include "link/Link.h"

#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "core/ScreenLog.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "link/Winsock.h"

#include <algorithm>
#include <array>

namespace {
// Indexed by the socket's state number.
constexpr std::array<const char*, 10> linkStates{
    "closed",
    "open",
    "listen",
    "Verbindung anstehend",
    "Host-Name wird aufgelöst",
    "Host-Name wurde aufgelöst",
    "open...",
    "connected",
    "ZAV closed connection",
    "Error",
};

QString SocketStateText(int state) {
    return QString::fromUtf8(linkStates.at(std::size_t(state)));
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
           ScreenLog& screen, LinkHost& host)
    : state_(state), form_(form), log_(log), socket_(socket), screen_(screen), host_(host) {
    if (!socket_.takeArrivalHandler([this] { DataArrival(); }))
        QObject::connect(&socket_, &Winsock::dataArrival, &events_, [this] { DataArrival(); });
    QObject::connect(
        &socket_, &Winsock::errorOccurred, &events_,
        [this](int number, const QString& description) { WinsockError(number, description); });
}

Link::~Link() {
    socket_.takeArrivalHandler({});
}

int Link::socketState() const {
    return socket_.state();
}

void Link::closeSocket() {
    socket_.close();
}

void Link::connect() {
    const auto error = attempt([&] {
        screen_.addLogLine(QStringLiteral("Verbinden"));
        screen_.addLogLine(QStringLiteral("Adresse: ") + state_.ModuleIP);
        if (socketState() != Winsock::Closed) {
            screen_.addLogLine(QStringLiteral("Verbindung schließen"));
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
        screen_.addLogLine(QStringLiteral("Port: ") + QString::number(socket_.remotePort()));
        host_.moduleAddressed(state_.ModuleIP, state_.ModuleAlias);
    });
    if (error) {
        // This trap shows its error in the on-screen log as well.
        screen_.addLogLine(error->bracketLine());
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
        screen_.addTrafficLine(QLatin1StringView("TX : "), command);
    });
}

void Link::sendSequenceRequest(QLatin1StringView request) {
    using namespace protocol;
    static const std::array<QString, 8> fixed{QString(GetSWT1), QString(GetSWT2), QString(GetSWT3),
                                              QString(GetSST1), QString(GetREL1), QString(GetSTP1),
                                              QString(GetWAR1), QString(GetALE1)};
    const auto known = std::find(fixed.cbegin(), fixed.cend(), request);
    sendSequenceRequest(known != fixed.cend() ? *known : QString(request));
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
    screen_.addLogLine(description);
    closeSocket();
    state_.ReconnectCounter = 1;
    stopWaiting();
    screen_.addLogLine(QStringLiteral("Error: ") + QString::number(number) + u' ' + description);
    host_.ClearDisplay();
    lose(LinkEvents::LossCause::SocketError);
}

void Link::ShowLinkState() {
    const int shown = socketState();
    const QString text = SocketStateText(shown);
    screen_.addLogLine(QStringLiteral("Connection: ") + text);
    host_.linkStateChanged(shown, text);
    if (socketState() == Winsock::ClosedByPeer) {
        closeSocket();
        screen_.addLogLine(QStringLiteral("Close"));
        // The module hung up without being told "END" (restart, power loss, its own
        // fault): without this the link would stay down and the window would keep
        // showing old values as current.
        if (!endSent_ && state_.LinkEnabled == 1) {
            stopWaiting();
            host_.ClearDisplay();
            state_.ReconnectCounter = 1;
            log_.WriteLog(QStringLiteral("ZAV closed connection"));
            lose(LinkEvents::LossCause::ClosedByModule);
        }
    }
    form_.LastSocketState = qint16(socketState());
}

void Link::lose(LinkEvents::LossCause cause) {
    if (cause == LinkEvents::LossCause::SocketError)
        ++counts_.socketErrors;
    else if (cause == LinkEvents::LossCause::Stall)
        ++counts_.stalls;
    host_.linkLost(cause);
}
