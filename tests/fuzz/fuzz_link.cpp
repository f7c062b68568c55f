// Fuzzes the device link (reply handler, tick, socket events) on a fake socket.
// The input is a short script:
//   byte 0      OperationMode: '1' to '4' (every byte maps onto 1..4)
//   byte 1      flags: 1 LinkEnabled, 2 a connection stands at the start,
//               4 the "-debug" pause, 8 connection attempts connect at once
//   byte 2      SensorOption
//   bytes 3-6   DevWarnThreshold, DevAlarmThreshold (16 bits each, little-endian)
//   bytes 7-10  NewIPOctets
//   the rest    segments separated by '|', one tick between two segments:
//               "+" the attempt under way connects, "~" the module hangs up,
//               "!" a socket error, "#n" n more ticks (decimal, at most 255, 1 when
//               missing, 1000 in all); anything else is one reply, delivered as one
//               data arrival.
// After every step the link's reaction is checked against the module's protocol.
#include "FuzzCheck.h"
#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "core/Settings.h"
#include "link/Link.h"
#include "support/FakeLinkHost.h"
#include "support/FakeSurface.h"
#include "support/FakeWinsock.h"
#include "support/MsgBoxRecorder.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <array>
#include <cmath>
#include <optional>

namespace {

// The request texts the module understands, restated here so that a changed
// constant in the program shows up as a broken invariant.
bool isProtocolRequest(const QString& text) {
    static const QStringList literals{
        QStringLiteral("GETSWT100000"), QStringLiteral("GETSWT200000"),
        QStringLiteral("GETSWT300000"), QStringLiteral("GETSST100000"),
        QStringLiteral("GETREL100000"), QStringLiteral("GETSTP100000"),
        QStringLiteral("GETWAR100000"), QStringLiteral("GETALE100000"),
        QStringLiteral("END")};
    static const QRegularExpression built(QStringLiteral(
        "\\A(?:SETSTP10000(?:0|[1-9][0-9]{0,2})"                           // sensor option 0..255
        "|SET(?:WAR|ALE)1(?:[0-9]{5}|0000-[1-9][0-9]{0,4}|0[1-9][0-9]{4})" // thresholds
        "|SETDIP[1-4]00(?:0|[1-9][0-9]{0,2}))\\z"));                       // octets 0..255
    return literals.contains(text) || built.match(text).hasMatch();
}

// A socket that holds the link to the rules at the moment of every send.
class WatchedSocket : public FakeWinsock {
public:
    void sendData(const QByteArray& data) override {
        if (socketState != Connected)
            fuzz::fail(QStringLiteral("sent while the socket is in state %1: %2")
                           .arg(QString::number(socketState), QString::fromLatin1(data)));
        if (!isProtocolRequest(QString::fromLatin1(data)))
            fuzz::fail(QStringLiteral("not a request of the protocol: ") +
                       QString::fromLatin1(data));
        FakeWinsock::sendData(data);
    }
};

// The threshold request by its documented outcome: five digits for 0..9999, the
// minus sign behind four zeros, 10000 and more behind one zero.
QString thresholdText(const char* object, qint16 v) {
    const QString head = QStringLiteral("SET") + QLatin1String(object) + u'1';
    if (v >= 0 && v <= 9999)
        return head + QStringLiteral("%1").arg(v, 5, 10, QLatin1Char('0'));
    return head + (v < 0 ? QStringLiteral("0000") : QStringLiteral("0")) + QString::number(v);
}

QString octetText(int number, quint8 octet) {
    return QStringLiteral("SETDIP") + QString::number(number) + QStringLiteral("00") +
           QString::number(octet);
}

std::optional<QString> firstRequestOf(const ModuleState& s) {
    switch (s.OperationMode) {
    case 1:
        return QStringLiteral("GETSWT100000");
    case 2:
        return QStringLiteral("GETSTP100000");
    case 3:
        return QStringLiteral("SETSTP10000") + QString::number(s.SensorOption);
    case 4:
        return octetText(1, s.NewIPOctets[0]);
    default:
        return std::nullopt;
    }
}

// Field readers by the protocol's rules, apart from the program's own.
// Characters 5..8: an optional minus and at least one digit, then only CR, LF or
// blanks up to the field's end.
std::optional<int> valueField(const QByteArray& reply) {
    QByteArray field = reply.mid(4, 4);
    while (field.endsWith('\r') || field.endsWith('\n') || field.endsWith(' '))
        field.chop(1);
    const bool negative = field.startsWith('-');
    const QByteArray digits = field.mid(negative ? 1 : 0);
    if (digits.isEmpty())
        return std::nullopt;
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}
std::optional<int> digitAt(const QByteArray& reply, int position) {
    if (reply.size() < position || reply[position - 1] < '0' || reply[position - 1] > '9')
        return std::nullopt;
    return reply[position - 1] - '0';
}
// "00" and the character: a missing character reads 0.
std::optional<int> paddedAt(const QByteArray& reply, int position) {
    return reply.size() < position ? std::optional<int>(0) : digitAt(reply, position);
}

// What a reply may change that the checks follow.
struct Tracked {
    std::array<qint16, 3> value, min, max;
    std::array<quint8, 3> status;
    quint8 option, mode, pause, relay1, relay2;
    qint16 warn, alarm;
    QString moduleIP;
    bool operator==(const Tracked&) const = default;

    static Tracked of(const ModuleState& s, const MainFormVars&) {
        return {s.ChannelValue,    s.ChannelMin,       s.ChannelMax,        s.SensorStatus,
                s.SensorOption,    s.OperationMode,    s.CyclePauseCounter, s.LastRelay1State,
                s.LastRelay2State, s.DevWarnThreshold, s.DevAlarmThreshold, s.ModuleIP};
    }
};

// The reaction the protocol asks for one reply in the link's mode: the follow-up
// request and how the tracked state and the window's calls change. None when the
// reply's fields cannot be read, which must leave everything as it was.
struct Reaction {
    std::optional<QString> request;
    Tracked after;
    QStringList hostCalls;
    bool ipChangeEnds = false;
};

std::optional<Reaction> reactionTo(const QByteArray& reply, const ModuleState& s,
                                   const Tracked& before) {
    Reaction r{std::nullopt, before, {}, false};
    const auto tag = [&](const QByteArray& t) { return reply.startsWith(t); };
    if (s.LinkEnabled != 1)
        return r;
    switch (s.OperationMode) {
    case 1:
        for (int k = 0; k < 3; ++k) {
            if (!tag(QByteArray("SWT") + char('1' + k)))
                continue;
            const auto v = valueField(reply);
            if (!v)
                return std::nullopt;
            r.after.value[k] = qint16(*v);
            r.after.min[k] = std::min(before.min[k], qint16(*v));
            r.after.max[k] = std::max(before.max[k], qint16(*v));
            static const std::array<QString, 3> next{QStringLiteral("GETSWT200000"),
                                                     QStringLiteral("GETSWT300000"),
                                                     QStringLiteral("GETSST100000")};
            r.request = next[k];
            return r;
        }
        if (tag("SST1")) {
            const auto a = digitAt(reply, 5), b = digitAt(reply, 6), c = digitAt(reply, 7);
            if (!a || !b || !c)
                return std::nullopt;
            r.after.status = {quint8(*a), quint8(*b), quint8(*c)};
            r.request = QStringLiteral("GETREL100000");
        } else if (tag("REL1")) {
            const auto r1 = paddedAt(reply, 6), r2 = paddedAt(reply, 7);
            if (!r1 || !r2)
                return std::nullopt;
            // Relay 1 (warning) is on at 0, relay 2 (alarm) at 1.
            if (*r1 != before.relay1 && *r1 == 0)
                r.hostCalls << QStringLiteral("Ballon:Warning ON");
            if (*r2 != before.relay2 && *r2 == 1)
                r.hostCalls << QStringLiteral("Ballon:Alarm ON");
            r.hostCalls << QStringLiteral("Display");
            r.after.relay1 = quint8(*r1);
            r.after.relay2 = quint8(*r2);
            r.after.pause = 1;
        }
        return r;
    case 2:
        if (tag("STP1")) {
            const auto d = paddedAt(reply, 5);
            if (!d)
                return std::nullopt;
            r.after.option = quint8(*d);
            r.request = QStringLiteral("GETWAR100000");
        } else if (tag("WAR1") || tag("ALE1")) {
            const auto v = valueField(reply);
            if (!v)
                return std::nullopt;
            if (tag("WAR1")) {
                r.after.warn = qint16(*v);
                r.request = QStringLiteral("GETALE100000");
            } else {
                r.after.alarm = qint16(*v);
                r.after.mode = 1;
                r.request = QStringLiteral("GETSWT100000");
            }
        }
        return r;
    case 3: // acknowledgements: payloads are not read
        if (tag("STP1"))
            r.request = thresholdText("WAR", s.DevWarnThreshold);
        else if (tag("WAR1"))
            r.request = thresholdText("ALE", s.DevAlarmThreshold);
        else if (tag("ALE1")) {
            r.after.mode = 2;
            r.request = QStringLiteral("GETSTP100000");
        }
        return r;
    case 4:
        for (int k = 1; k <= 3; ++k)
            if (tag(QByteArray("DIP") + char('0' + k)))
                r.request = octetText(k + 1, s.NewIPOctets[k]);
        if (tag("DIP4")) {
            r.request = QStringLiteral("END");
            r.after.moduleIP = QStringLiteral("%1.%2.%3.%4")
                                   .arg(s.NewIPOctets[0])
                                   .arg(s.NewIPOctets[1])
                                   .arg(s.NewIPOctets[2])
                                   .arg(s.NewIPOctets[3]);
            r.hostCalls << QStringLiteral("ClearDisplay");
            r.ipChangeEnds = true;
        }
        return r;
    default:
        return r;
    }
}

struct Harness {
    ModuleState state;
    MainFormVars form;
    EventLog log{state}; // no LogFilePath: the traps write nothing, which keeps it fast
    WatchedSocket socket;
    FakeSurface surface;
    FakeLinkHost host;
    Link link{state, form, log, socket, surface, host};
    MsgBoxRecorder boxes;
    int quietTicks = 0;

    void checkAlways() const {
        fuzz::require(state.ReconnectCounter <= 5, "ReconnectCounter above 5");
        fuzz::require(state.CyclePauseCounter <= state.CyclePauseLimit + 1,
                      "CyclePauseCounter beyond its limit");
        fuzz::require(state.OperationMode >= 1 && state.OperationMode <= 4,
                      "OperationMode left 1..4");
        for (std::size_t i = 0; i < 3; ++i)
            fuzz::require(state.ChannelMin[i] <= state.ChannelValue[i] &&
                              state.ChannelValue[i] <= state.ChannelMax[i],
                          "a channel value outside its minimum and maximum");
    }

    void tick() {
        const bool standing = socket.socketState == Winsock::Connected && state.LinkEnabled == 1;
        const bool startSequence = state.StartSequence == 1;
        const std::optional<QString> first = firstRequestOf(state);
        const int closes = socket.closeCount;
        const qsizetype attempts = socket.connectedHosts.size();
        socket.sent.clear();

        link.Tick();

        fuzz::require(socket.sent.size() <= 1, "a tick sent more than one request");
        if (!socket.sent.isEmpty()) {
            fuzz::require(startSequence, "a tick sent a request nobody asked for");
            if (socket.sent.front() != first)
                fuzz::fail(QStringLiteral("the tick started mode %1 with %2")
                               .arg(QString::number(state.OperationMode), socket.sent.front()));
        }
        // A standing, enabled link always has something pending: the module's "ZAV1",
        // a reply, the cycle pause, the reconnect count; and stall supervision rebuilds
        // it when the module stays silent. It must never just sit there.
        const bool quiet = standing && socket.socketState == Winsock::Connected &&
                           state.LinkEnabled == 1 && socket.sent.isEmpty() &&
                           socket.closeCount == closes && socket.connectedHosts.size() == attempts;
        quietTicks = quiet ? quietTicks + 1 : 0;
        fuzz::require(quietTicks <= Link::StallTicks + 10,
                      "the link stands connected and idle: nothing sent, nothing rebuilt");
        checkAlways();
    }

    void deliver(const QByteArray& reply) {
        const bool connected = socket.socketState == Winsock::Connected;
        const bool connecting = socket.socketState == Winsock::Connecting;
        const Tracked before = Tracked::of(state, form);
        const std::optional<Reaction> expected = reactionTo(reply, state, before);
        const qsizetype hostCalls = host.calls.size();
        const qsizetype boxesBefore = boxes.calls.size();
        socket.sent.clear();

        socket.deliver(reply);

        const QStringList newCalls = host.calls.mid(hostCalls);
        if (!expected) {
            fuzz::require(socket.sent.isEmpty(), "an unreadable reply was answered");
            fuzz::require(Tracked::of(state, form) == before,
                          "an unreadable reply changed the state");
            fuzz::require(newCalls.isEmpty(), "an unreadable reply reached the window");
        } else {
            const QStringList wanted =
                expected->request && connected ? QStringList{*expected->request} : QStringList{};
            if (socket.sent != wanted)
                fuzz::fail(QStringLiteral("reply %1 in mode %2 answered with [%3], not [%4]")
                               .arg(QString::fromLatin1(reply), QString::number(before.mode),
                                    socket.sent.join(u','), wanted.join(u',')));
            if (Tracked::of(state, form) != expected->after)
                fuzz::fail(QStringLiteral("reply %1 in mode %2 left the wrong state")
                               .arg(QString::fromLatin1(reply), QString::number(before.mode)));
            if (newCalls != expected->hostCalls)
                fuzz::fail(QStringLiteral("reply %1 asked the window for [%2], not [%3]")
                               .arg(QString::fromLatin1(reply), newCalls.join(u','),
                                    expected->hostCalls.join(u',')));
            if (expected->ipChangeEnds) {
                fuzz::require(boxes.calls.size() == boxesBefore + 1,
                              "the IP change asked nobody to restart");
                fuzz::require(state.ReconnectCounter == 1, "the IP change does not reconnect");
                fuzz::require(settings::GetSetting(settings::moduleSection(state.ModuleIndex),
                                                   QStringLiteral("IP"), {}) == state.ModuleIP,
                              "the new address was not stored");
            } else {
                fuzz::require(boxes.calls.size() == boxesBefore,
                              "a message box outside the IP change");
            }
        }

        if (reply.startsWith("ZAV1"))
            fuzz::require(state.StartSequence == 1, "\"ZAV1\" did not ask for a sequence");
        if (reply.startsWith("ADC4"))
            if (const auto n = valueField(reply))
                fuzz::require(state.ChannelDisplay[0] == std::nearbyint(*n / 3.673) - 12,
                              "the converter reading was shown wrongly");
        if (reply.startsWith("BYEBYEBYE") && connecting)
            fuzz::require(socket.socketState == Winsock::Closed,
                          "\"BYEBYEBYE\" while connecting left the socket open");
        if (reply.startsWith("BYEBYEBYE") && connected) // the tick closes on the module's close
            fuzz::require(socket.socketState == Winsock::Connected,
                          "\"BYEBYEBYE\" while connected closed the socket");
        checkAlways();
    }

    void socketError() {
        socket.socketState = Winsock::Error;
        socket.raiseError(10061, QStringLiteral("Connection refused"));
        fuzz::require(socket.socketState == Winsock::Closed, "a socket error left it open");
        fuzz::require(state.ReconnectCounter == 1, "a socket error does not reconnect");
        checkAlways();
    }
};

int ticksOf(const QByteArray& segment) {
    int count = 0;
    bool any = false;
    for (qsizetype i = 1; i < segment.size() && segment[i] >= '0' && segment[i] <= '9'; ++i) {
        count = std::min(255, count * 10 + (segment[i] - '0'));
        any = true;
    }
    return any ? count : 1;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::privateConfigHome(); // the end of an IP change stores the new address
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    Harness h;

    // The state as the main window's load leaves it, with the fuzzed mode and values.
    const quint8 mode = 1 + quint8(in.byte() - '1') % 4;
    const quint8 flags = in.byte();
    h.state.ModuleIndex = 1;
    h.state.ModuleIP = QStringLiteral("127.0.0.1");
    h.state.ModuleAlias = QStringLiteral("fuzz");
    h.state.OperationMode = mode;
    h.state.ConnectRequest = 1;
    h.state.CyclePauseLimit = flags & 4 ? 1 : 8;
    h.state.SensorOption = in.byte();
    h.state.DevWarnThreshold = in.int16();
    h.state.DevAlarmThreshold = in.int16();
    for (quint8& octet : h.state.NewIPOctets)
        octet = in.byte();
    h.form.SetupDone = 1;
    h.form.HideDone = 1;
    h.state.LastRelay1State = 1;
    h.state.LastRelay2State = 0;

    if (flags & 2) { // a connection made by the link itself, before the script starts
        h.state.LinkEnabled = 1;
        h.socket.stateOnConnect = Winsock::Connected;
        h.tick();
    }
    h.state.LinkEnabled = flags & 1;
    h.socket.stateOnConnect = flags & 8 ? Winsock::Connected : Winsock::Connecting;

    const QList<QByteArray> segments = in.rest().split('|');
    int tickBudget = 1000;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0)
            h.tick();
        const QByteArray& segment = segments[i];
        if (segment == "+") {
            if (h.socket.socketState == Winsock::Connecting)
                h.socket.socketState = Winsock::Connected;
        } else if (segment == "~") {
            if (h.socket.socketState == Winsock::Connected)
                h.socket.socketState = Winsock::ClosedByPeer;
        } else if (segment == "!") {
            h.socketError();
        } else if (segment.startsWith('#')) {
            // Enough to outlast every count of the link; more only slows the fuzzer.
            for (int t = std::min(ticksOf(segment), tickBudget); t > 0; --t, --tickBudget)
                h.tick();
            continue;
        } else {
            h.deliver(segment);
        }
        h.quietTicks = 0;
    }
    return 0;
}
