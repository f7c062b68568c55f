#pragma once

#include <QString>

// What the link asks of the main window beyond its captions (app/Surface.h).
class LinkHost {
public:
    virtual ~LinkHost() = default;

    virtual void Display() = 0;
    virtual void ClearDisplay() = 0;
    virtual void Ballon(const QString& messageText) = 0;
    // First tick without stored settings: the options dialog, modeless.
    virtual void showOptionsDialog() = 0;
    virtual void hideMainWindow() = 0;
    // Last step of every tick: the export's tick part; its errors reach the tick's trap.
    virtual void exportTick() = 0;
    // False where no window shows the captions (a service): the link then builds none
    // of the texts that only a window would show. The link state is always set.
    virtual bool showsCaptions() const { return true; }
};
