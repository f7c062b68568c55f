#pragma once

#include "app/TrendSource.h"

#include <QString>
#include <QtPlugin>

class QWidget;
struct ModuleState;

// What the plugin zav-trend gives the main window: the trend window with its plot
// library, loaded the first time "&Trend" is chosen.
class TrendWindowFactory {
public:
    virtual ~TrendWindowFactory() = default;
    // A modeless window that deletes itself when closed.
    virtual QWidget* createTrendWindow(const ModuleState& state, TrendSources sources,
                                       QWidget* parent) = 0;
};

inline const QString TrendPluginName = QStringLiteral("zav-trend");

#define ZAV_TREND_WINDOW_FACTORY_IID "zav.TrendWindowFactory/1"
Q_DECLARE_INTERFACE(TrendWindowFactory, ZAV_TREND_WINDOW_FACTORY_IID)
