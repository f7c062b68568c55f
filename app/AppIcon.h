#pragma once

#include <QIcon>

// The program's icon (main window, tray, About dialog): a thermometer on a blue tile,
// painted for each size so small sizes stay sharp.
QIcon zavIcon();
