#pragma once

#include "app/frmMain.h"

#include <QListWidget>
#include <QStringList>

// The on-screen log as shown, with the lines of the batch not yet listed.
inline QStringList screenLogLines(frmMain& window) {
    window.showPendingLogLines();
    QStringList lines;
    const auto* list = window.findChild<QListWidget*>(QStringLiteral("Loggerlist"));
    for (int i = 0; list && i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}
