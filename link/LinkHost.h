#pragma once

#include "link/LinkEvents.h"

// Whoever runs the link: takes its events and the few things only a window does. A
// host without a window leaves those as they are.
class LinkHost : public LinkEvents {
public:
    // The link is gone: the readings shown are no longer current.
    virtual void ClearDisplay() {}
    // First tick without stored settings: the options dialog, modeless.
    virtual void showOptionsDialog() {}
    virtual void hideMainWindow() {}
    // Last step of every tick: the export's tick part; its errors reach the tick's trap.
    virtual void exportTick() {}
};
