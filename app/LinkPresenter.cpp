#include "app/LinkPresenter.h"

#include "core/Surface.h"
#include "link/Protocol.h"

#include <array>

namespace {
struct Rgb {
    quint8 red, green, blue;
};

// The status field's colour, indexed by the socket's state number: grey closed, yellow
// on the way, green connected, red lost.
constexpr std::array<Rgb, 10> stateColours{{
    {224, 224, 224},
    {255, 255, 0},
    {255, 255, 0},
    {255, 255, 0},
    {255, 255, 0},
    {255, 255, 0},
    {255, 255, 0},
    {0, 255, 0},
    {255, 0, 0},
    {255, 0, 0},
}};

// Raw channel values, Label5 to Label7.
constexpr std::array<Ctl, 3> rawValueLabels{Ctl::Label5, Ctl::Label6, Ctl::Label7};
} // namespace

void LinkPresenter::linkStateChanged(int state, const QString& text) {
    surface_.setCaption(Ctl::btn_Status, text);
    surface_.setCaption(Ctl::StatusPanel1, QStringLiteral("Status: ") + text);
    surface_.setCaption(Ctl::lblVerbindungsstatus, text);
    const Rgb& colour = stateColours.at(std::size_t(state));
    surface_.setStatusColour(colour.red, colour.green, colour.blue);
}

void LinkPresenter::ticked(quint8 reconnectCounter, quint8 operationMode) {
    surface_.setCaption(Ctl::Label1,
                        QStringLiteral("Reconnect: ") + QString::number(reconnectCounter));
    surface_.setCaption(Ctl::Label3, QStringLiteral("Modus: ") + QString::number(operationMode));
    // An unknown mode keeps the captions as they were.
    if (const auto text = protocol::modeText(operationMode)) {
        surface_.setCaption(Ctl::lblModus, *text);
        surface_.setCaption(Ctl::StatusPanel2, *text);
    }
}

void LinkPresenter::converterRead(qint16 celsius) {
    surface_.setCaption(Ctl::Label1, QString::number(celsius) + QStringLiteral("°C"));
}

void LinkPresenter::channelRead(std::size_t channel, qint16 value) {
    surface_.setCaption(rawValueLabels.at(channel), QString::number(value));
}

// Opposite senses: relay 1 (warning) is on at 0, relay 2 (alarm) at 1; another digit
// leaves the caption as it was.
void LinkPresenter::relaysRead(quint8 relay1, quint8 relay2) {
    if (relay1 == 0)
        surface_.setCaption(Ctl::lblRelaisstatus1, QStringLiteral("ON"));
    else if (relay1 == 1)
        surface_.setCaption(Ctl::lblRelaisstatus1, QStringLiteral("OFF"));
    if (relay2 == 0)
        surface_.setCaption(Ctl::lblRelaisstatus2, QStringLiteral("OFF"));
    else if (relay2 == 1)
        surface_.setCaption(Ctl::lblRelaisstatus2, QStringLiteral("ON"));
}

void LinkPresenter::moduleAddressed(const QString& ip, const QString& alias) {
    surface_.setCaption(Ctl::lblIP, ip);
    surface_.setCaption(Ctl::lblalias, alias);
}

// The old address is no longer the module's, and the link waits for its restart.
void LinkPresenter::addressChangePending() {
    for (const Ctl control : {Ctl::lblalias, Ctl::lblIP, Ctl::lblVerbindungsstatus, Ctl::lblModus})
        surface_.setCaption(control, QStringLiteral("---"));
}
