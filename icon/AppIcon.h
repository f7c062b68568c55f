#pragma once

#include <QIcon>

// The programs' icon (main window, tray, About dialog, splash, trend window): the one
// scalable source icon/zav.svg, rendered at build time at each size a desktop asks for,
// so small sizes stay sharp. Null if no picture is built into the program.
QIcon zavIcon();
