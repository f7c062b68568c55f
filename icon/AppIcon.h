#pragma once

#include <QIcon>

// The program's icon (main window, tray, About dialog, splash): the one scalable source
// app/zav.svg, rendered at build time at each size a desktop asks for, so small sizes
// stay sharp. Null if no picture is built into the program.
QIcon zavIcon();
