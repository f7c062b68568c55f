// The response handler: every reply of the module, by the mode the link is in.
// Each reply's fields are read in full before anything is stored or sent, so an
// unreadable reply ends in the trap having changed nothing.
#include "core/DeviceUnits.h"
#include "core/EventLog.h"
#include "core/ModuleState.h"
#include "core/MsgBox.h"
#include "core/Numbers.h"
#include "core/ScreenLog.h"
#include "core/Settings.h"
#include "link/Link.h"
#include "link/LinkHost.h"
#include "link/Protocol.h"
#include "link/Winsock.h"

#include <QStringList>
#include <array>

using namespace protocol;
using NoticeKind = LinkEvents::NoticeKind;

namespace {
// Device units to degrees Celsius, as the converter reading is shown.
qint16 adcCelsius(qint16 deviceValue) {
    return num::addInt16(num::toInt16(double(deviceValue) / devunits::PerKelvin),
                         -devunits::ZeroCelsius);
}

} // namespace

void Link::DataArrival() {
    log_.trap(QStringLiteral("DataArrival Sub"), [&] {
        // One read is one reply; the module's bytes are characters one to one.
        const QString reply = QString::fromLatin1(socket_.getData());
        screen_.addTrafficLine(QLatin1StringView("RX : "), reply);

        if (hasTag(reply, TagADC4)) {
            const qint16 celsius = adcCelsius(readValueField(reply));
            state_.ChannelDisplay[0] = celsius;
            host_.converterRead(celsius);
        }
        if (hasTag(reply, TagNAK))
            screen_.addLogLine(QStringLiteral("COM Fehler vom ZAV gemeldet"));
        if (hasTag(reply, TagZAV1)) {
            state_.StartSequence = 1;
            stopWaiting();
        }
        if (hasTag(reply, TagBYE)) {
            screen_.addLogLine(QStringLiteral("Verbindung wurde vom Gerät beendet"));
            if (socketState() == Winsock::Connecting)
                closeSocket();
        }

        if (state_.LinkEnabled != 1)
            return;
        // One block acts, chosen by the mode on entry: the read and write blocks switch
        // the mode, and a later test would take the same reply a second time.
        switch (state_.OperationMode) {
        case ModuleState::ModeStandard:
            standardReply(reply);
            break;
        case ModuleState::ModeReadSettings:
            readSettingsReply(reply);
            break;
        case ModuleState::ModeWriteSettings:
            writeSettingsReply(reply);
            break;
        case ModuleState::ModeIPChange:
            ipChangeReply(reply);
            break;
        default:
            break;
        }
    });
}

void Link::standardReply(const QString& reply) {
    struct ChannelStep {
        QLatin1StringView tag;
        QLatin1StringView next;
    };
    static constexpr std::array<ChannelStep, 3> channels{{
        {TagSWT1, GetSWT2},
        {TagSWT2, GetSWT3},
        {TagSWT3, GetSST1},
    }};
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (!hasTag(reply, channels[i].tag))
            continue;
        const qint16 value = readValueField(reply);
        state_.ChannelValue[i] = value;
        host_.channelRead(i, value);
        if (value < state_.ChannelMin[i])
            state_.ChannelMin[i] = value;
        if (value > state_.ChannelMax[i])
            state_.ChannelMax[i] = value;
        sendSequenceRequest(channels[i].next);
        return;
    }

    if (hasTag(reply, TagSST1)) {
        const std::array<quint8, 3> status{readStatusChar(reply, 5), readStatusChar(reply, 6),
                                           readStatusChar(reply, 7)};
        state_.SensorStatus = status;
        sendSequenceRequest(GetREL1);
        return;
    }

    if (hasTag(reply, TagREL1)) {
        // Character 5 carries nothing the program uses.
        const quint8 relay1 = readPaddedDigit(reply, 6);
        const quint8 relay2 = readPaddedDigit(reply, 7);
        host_.relaysRead(relay1, relay2);
        // Opposite senses: relay 1 (warning) is on at 0, relay 2 (alarm) at 1.
        if (relay1 != state_.LastRelay1State) {
            state_.LastRelay1State = relay1;
            if (relay1 == 0)
                host_.notice(QStringLiteral("Warning ON"), NoticeKind::Warning);
        }
        if (relay2 != state_.LastRelay2State) {
            state_.LastRelay2State = relay2;
            if (relay2 == 1)
                host_.notice(QStringLiteral("Alarm ON"), NoticeKind::Alarm);
        }
        stopWaiting(); // the cycle is complete; the pause follows
        ++counts_.cycles;
        // The host refreshes its display before history, alarms and publishers take the
        // snapshot, so its lines come first.
        host_.cycleCompleted(makeSnapshot(state_, Snapshot::Link::Ok, counts_));
        state_.CyclePauseCounter = 1;
    }
}

void Link::readSettingsReply(const QString& reply) {
    if (hasTag(reply, TagSTP1)) {
        state_.SensorOption = readPaddedDigit(reply, 5);
        sendSequenceRequest(GetWAR1);
    } else if (hasTag(reply, TagWAR1)) {
        state_.DevWarnThreshold = readValueField(reply);
        sendSequenceRequest(GetALE1);
    } else if (hasTag(reply, TagALE1)) {
        state_.DevAlarmThreshold = readValueField(reply);
        state_.OperationMode = ModuleState::ModeStandard;
        sendSequenceRequest(GetSWT1);
    }
}

void Link::writeSettingsReply(const QString& reply) {
    // Acknowledgements only; the values are read back by the read-settings cycle.
    if (hasTag(reply, TagSTP1)) {
        sendSequenceRequest(thresholdRequest(Threshold::Warning, state_.DevWarnThreshold));
    } else if (hasTag(reply, TagWAR1)) {
        sendSequenceRequest(thresholdRequest(Threshold::Alarm, state_.DevAlarmThreshold));
    } else if (hasTag(reply, TagALE1)) {
        state_.OperationMode = ModuleState::ModeReadSettings;
        sendSequenceRequest(GetSTP1);
    }
}

void Link::ipChangeReply(const QString& reply) {
    if (hasTag(reply, TagDIP1))
        sendSequenceRequest(octetRequest(2, state_.NewIPOctets[1]));
    else if (hasTag(reply, TagDIP2))
        sendSequenceRequest(octetRequest(3, state_.NewIPOctets[2]));
    else if (hasTag(reply, TagDIP3))
        sendSequenceRequest(octetRequest(4, state_.NewIPOctets[3]));
    else if (hasTag(reply, TagDIP4))
        finishIPChange();
}

void Link::finishIPChange() {
    stopWaiting();
    state_.TxCommand = End;
    TX_Data();
    if (socketState() == Winsock::Connecting)
        closeSocket();

    QStringList octets;
    for (const quint8 octet : state_.NewIPOctets)
        octets << QString::number(octet);
    state_.ModuleIP = octets.join(u'.');
    settings::write(settings::Key::ModuleIP, state_.ModuleIP, state_.ModuleIndex);
    log_.WriteLog(QStringLiteral("New IP Adress: ") + state_.ModuleIP);

    host_.addressChangePending();
    host_.ClearDisplay();
    screen_.addLogLine(QStringLiteral("Warten auf den Benutzer"));
    // The module takes its new address only when restarted; the box waits for that.
    MsgBox(QStringLiteral("Please restart the device to change the IP-Adress and click OK"),
           QStringLiteral("ZAV"), MsgIcon::Information);
    host_.moduleAddressed(state_.ModuleIP, state_.ModuleAlias);
    state_.ReconnectCounter = 1;
}
