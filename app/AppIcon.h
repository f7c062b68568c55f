#pragma once

#include <QIcon>

// The program's icon (main window, tray, About dialog, splash): rendered from the one
// scalable source app/zav.svg, built into the program, at each size a desktop asks for
// so small sizes stay sharp. Null if the built-in source cannot be read.
QIcon zavIcon();
