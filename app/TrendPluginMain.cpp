// The entry of the plugin zav-trend: the trend window and its plot library, for a
// main window that loads them when the trend is first opened.
#include "app/TrendWindowFactory.h"
#include "app/frmTrend.h"

#include <QObject>

class TrendPluginMain final : public QObject, public TrendWindowFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZAV_TREND_WINDOW_FACTORY_IID)
    Q_INTERFACES(TrendWindowFactory)
public:
    QWidget* createTrendWindow(const ModuleState& state, TrendSources sources,
                               QWidget* parent) override {
        return new frmTrend(state, std::move(sources), parent);
    }
};

#include "TrendPluginMain.moc"
