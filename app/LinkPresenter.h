#pragma once

#include "link/LinkEvents.h"

class Surface;

// The link's events as the main window's captions: the link state with its colour,
// the mode, the module's name and address, the relays, and the raw readings of the
// service area. The measurement grid after a cycle and the balloons are the window's.
class LinkPresenter final : public LinkEvents {
public:
    explicit LinkPresenter(Surface& surface) : surface_(surface) {}

    void linkStateChanged(int state, const QString& text) override;
    void cycleCompleted(const Snapshot&) override {}
    void linkLost(LossCause) override {}
    void notice(const QString&, NoticeKind) override {}
    void ticked(quint8 reconnectCounter, quint8 operationMode) override;
    void converterRead(qint16 celsius) override;
    void channelRead(std::size_t channel, qint16 value) override;
    void relaysRead(quint8 relay1, quint8 relay2) override;
    void moduleAddressed(const QString& ip, const QString& alias) override;
    void addressChangePending() override;

private:
    Surface& surface_;
};
