#pragma once

#include "app/LinkPresenter.h"
#include "link/LinkHost.h"

#include <QStringList>
#include <functional>

// Records what the link asks of the window, in order: "Display" (a completed cycle's
// refresh), "ClearDisplay", "Ballon:<text>" (a notice), "showOptionsDialog",
// "hideMainWindow", "exportTick". With a presenter the captions follow the events as
// the window shows them.
class FakeLinkHost : public LinkHost {
public:
    void linkStateChanged(int state, const QString& text) override {
        states << text;
        if (presenter)
            presenter->linkStateChanged(state, text);
    }
    void cycleCompleted(const Snapshot&) override { calls << QStringLiteral("Display"); }
    void notice(const QString& text, NoticeKind) override {
        calls << QStringLiteral("Ballon:") + text;
    }
    void ticked(quint8 reconnectCounter, quint8 operationMode) override {
        if (presenter)
            presenter->ticked(reconnectCounter, operationMode);
    }
    void converterRead(qint16 celsius) override {
        if (presenter)
            presenter->converterRead(celsius);
    }
    void channelRead(std::size_t channel, qint16 value) override {
        if (presenter)
            presenter->channelRead(channel, value);
    }
    void relaysRead(quint8 relay1, quint8 relay2) override {
        if (presenter)
            presenter->relaysRead(relay1, relay2);
    }
    void moduleAddressed(const QString& ip, const QString& alias) override {
        if (presenter)
            presenter->moduleAddressed(ip, alias);
    }
    void addressChangePending() override {
        if (presenter)
            presenter->addressChangePending();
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
    // The link state texts, in order.
    QStringList states;
    // The window's captions; none stands for the service, where no window shows them.
    LinkPresenter* presenter = nullptr;
    // Lets a test make the export fail, as a broken interval does.
    std::function<void()> onExportTick;
};
