#pragma once

#include "link/LinkHost.h"

#include <QList>
#include <QStringList>
#include <functional>

// Records what the link asks of the window, in order: "Display" (a completed cycle's
// refresh), "ClearDisplay", "Ballon:<text>" (a notice), "showOptionsDialog",
// "hideMainWindow", "exportTick". Passes the events on to `shown` where given: the
// window's presenter, whose captions the tests read.
class FakeLinkHost : public LinkHost {
public:
    void linkStateChanged(int state, const QString& text) override {
        states << text;
        if (shown)
            shown->linkStateChanged(state, text);
    }
    void cycleCompleted(const Snapshot& snapshot) override {
        calls << QStringLiteral("Display");
        cycles << snapshot;
        if (shown)
            shown->cycleCompleted(snapshot);
    }
    void linkLost(LossCause cause) override {
        losses << cause;
        if (shown)
            shown->linkLost(cause);
    }
    void notice(const QString& text, NoticeKind kind) override {
        calls << QStringLiteral("Ballon:") + text;
        if (shown)
            shown->notice(text, kind);
    }
    void ticked(quint8 reconnectCounter, quint8 operationMode) override {
        if (shown)
            shown->ticked(reconnectCounter, operationMode);
    }
    void converterRead(qint16 celsius) override {
        if (shown)
            shown->converterRead(celsius);
    }
    void channelRead(std::size_t channel, qint16 value) override {
        if (shown)
            shown->channelRead(channel, value);
    }
    void relaysRead(quint8 relay1, quint8 relay2) override {
        if (shown)
            shown->relaysRead(relay1, relay2);
    }
    void moduleAddressed(const QString& ip, const QString& alias) override {
        if (shown)
            shown->moduleAddressed(ip, alias);
    }
    void addressChangePending() override {
        if (shown)
            shown->addressChangePending();
    }

    void ClearDisplay() override { calls << QStringLiteral("ClearDisplay"); }
    void showOptionsDialog() override { calls << QStringLiteral("showOptionsDialog"); }
    void hideMainWindow() override { calls << QStringLiteral("hideMainWindow"); }
    void exportTick() override {
        calls << QStringLiteral("exportTick");
        if (onExportTick)
            onExportTick();
    }

    int count(const QString& call) const { return int(calls.count(call)); }
    QStringList balloons() const {
        QStringList texts;
        for (const QString& call : calls)
            if (call.startsWith(QStringLiteral("Ballon:")))
                texts << call.mid(7);
        return texts;
    }

    QStringList calls;
    // The snapshots of the completed cycles and the causes of the losses, in order.
    QList<Snapshot> cycles;
    QList<LossCause> losses;
    // The link state texts, in order.
    QStringList states;
    // The window's captions; none stands for the service, where no window shows them.
    LinkEvents* shown = nullptr;
    // Lets a test make the export fail, as a broken interval does.
    std::function<void()> onExportTick;
};
