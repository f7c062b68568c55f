#pragma once

#include <QString>
#include <QtGlobal>
#include <cstddef>

class Surface;

// The link's events as the main window's captions: the link state with its colour,
// the mode, the module's name and address, the relays, and the raw readings of the
// service area. The measurement grid is MeasurementDisplay's.
class LinkPresenter {
public:
    explicit LinkPresenter(Surface& surface) : surface_(surface) {}

    void linkStateChanged(int state, const QString& text);
    void ticked(quint8 reconnectCounter, quint8 operationMode);
    void converterRead(qint16 celsius);
    void channelRead(std::size_t channel, qint16 value);
    void relaysRead(quint8 relay1, quint8 relay2);
    void moduleAddressed(const QString& ip, const QString& alias);
    void addressChangePending();

private:
    Surface& surface_;
};
