#pragma once

#include "core/Snapshot.h"

#include <QString>
#include <optional>

// The tray icon's tip: its fixed text, then one line per channel in use with the latest
// value in the display unit ("Channel 1: 70 °C", PTC "Channel 1: ON"), or "no data"
// while the link is lost or paused. Before the first snapshot it is the fixed text alone.
QString trayTipText(const std::optional<Snapshot>& latest, quint8 unitCode);

inline constexpr auto TrayTipFixedText = u"ZAV - Links öffnen / Rechts schließen";
