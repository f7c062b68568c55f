#pragma once

#include "link/LinkHost.h"

#include <QStringList>
#include <functional>

// Records what the link asks of the window, in order: "Display", "ClearDisplay",
// "Ballon:<text>", "showOptionsDialog", "hideMainWindow", "exportTick".
class FakeLinkHost : public LinkHost {
public:
    void Display() override { calls << QStringLiteral("Display"); }
    void ClearDisplay() override { calls << QStringLiteral("ClearDisplay"); }
    void Ballon(const QString& messageText) override {
        calls << QStringLiteral("Ballon:") + messageText;
    }
    void showOptionsDialog() override { calls << QStringLiteral("showOptionsDialog"); }
    void hideMainWindow() override { calls << QStringLiteral("hideMainWindow"); }
    void exportTick() override {
        calls << QStringLiteral("exportTick");
        if (onExportTick)
            onExportTick();
    }

    bool showsCaptions() const override { return captionsShown; }

    int count(const QString& call) const { return int(calls.count(call)); }
    QStringList balloons() const {
        QStringList texts;
        for (const QString& call : calls)
            if (call.startsWith(QStringLiteral("Ballon:")))
                texts << call.mid(7);
        return texts;
    }

    QStringList calls;
    // False stands for the service, where no window shows the captions.
    bool captionsShown = true;
    // Lets a test make the export fail, as a broken interval does.
    std::function<void()> onExportTick;
};
