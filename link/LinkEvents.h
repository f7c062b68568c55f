#pragma once

#include "core/Snapshot.h"

#include <QString>
#include <QtGlobal>
#include <cstddef>

// What the link tells whoever runs it, as it happens. The link builds no caption: a
// window formats these itself, a service keeps only what it logs.
class LinkEvents {
public:
    enum class NoticeKind { Warning, Alarm };
    enum class LossCause { SocketError, Stall, ClosedByModule };

    virtual ~LinkEvents() = default;

    // The socket's state changed: its number (Winsock's states) and its text.
    virtual void linkStateChanged(int state, const QString& text) = 0;
    // A measuring cycle ended with the relays' reply: the module as the cycle read it.
    virtual void cycleCompleted(const Snapshot& snapshot) = 0;
    // The link is gone (its cause counted already), each time it fails.
    virtual void linkLost(LossCause cause) = 0;
    // A relay switched on: the text a user is shown.
    virtual void notice(const QString& text, NoticeKind kind) = 0;

    // Readings only a window shows, as the replies bring them; ignored by default.
    // Each tick, after its first-start steps.
    virtual void ticked(quint8 /*reconnectCounter*/, quint8 /*operationMode*/) {}
    virtual void converterRead(qint16 /*celsius*/) {}
    // A channel's value in device units, channel 0..2.
    virtual void channelRead(std::size_t /*channel*/, qint16 /*value*/) {}
    // The relay digits as the module sent them.
    virtual void relaysRead(quint8 /*relay1*/, quint8 /*relay2*/) {}
    // The link opens to this module, or takes it back after an address change.
    virtual void moduleAddressed(const QString& /*ip*/, const QString& /*alias*/) {}
    // The module's new address is sent; it waits for its restart.
    virtual void addressChangePending() {}
};
