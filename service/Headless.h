#pragma once

#include "core/Surface.h"
#include "link/LinkHost.h"

#include <functional>

class Journal;

// The main window as a service has it: no captions, the on-screen log as debug lines,
// the link state as an info line when it changes. Nothing is exported.
class HeadlessSurface final : public Surface {
public:
    HeadlessSurface(const Journal& journal, QString node)
        : journal_(journal), node_(std::move(node)) {}

    void setCaption(Ctl control, const QString& text, int index = 0) override;
    QString caption(Ctl, int = 0) const override { return {}; }
    void setStatusColour(quint8, quint8, quint8) override {}

    void addLogLine(const QString& line) override;
    int logLineCount() const override { return lines_; }
    void clearLog() override { lines_ = 0; }

    bool isChecked(Ctl) const override { return false; }
    void setChecked(Ctl, bool) override {}

    // Told each new link state text ("connected", "Error", ...), for the fleet's count.
    std::function<void(const QString& state)> onLinkState;

private:
    const Journal& journal_;
    const QString node_;
    int lines_ = 0;
};

// What the link asks of a window: nothing to draw, no dialog; a balloon is a log line.
// No captions are shown, so the link builds none.
class HeadlessHost final : public LinkHost {
public:
    HeadlessHost(const Journal& journal, QString node)
        : journal_(journal), node_(std::move(node)) {}

    void Display() override {}
    void ClearDisplay() override {}
    void Ballon(const QString& messageText) override;
    void showOptionsDialog() override {}
    void hideMainWindow() override {}
    void exportTick() override {}
    bool showsCaptions() const override { return false; }

private:
    const Journal& journal_;
    const QString node_;
};
