#pragma once

#include "alarms/AlarmTypes.h"

#include <QIcon>

// The tray icon with a dot in its upper right corner while an alarm waits for someone:
// red or amber as the badge says, an outlined ring while only cleared ones wait, the
// plain icon for none. Each icon is drawn once, so
// asking on every tick costs nothing.
class TrayBadge {
public:
    explicit TrayBadge(const QIcon& plain);

    const QIcon& icon(Badge badge) const;

    static QColor colour(Badge badge);

private:
    QIcon plain_;
    QIcon amber_;
    QIcon red_;
    QIcon cleared_;
};
