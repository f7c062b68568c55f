// The entry of the plugin zav-publish: the publisher set and the MQTT connection test,
// with every library they bring, for a desktop that loads them only once needed.
#include "publish/PublisherSet.h"
#include "publish/PublishingPlugin.h"

#include <QObject>

namespace publish {

class PublishingPluginMain final : public QObject, public PublishingPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZAV_PUBLISHING_PLUGIN_IID)
    Q_INTERFACES(publish::PublishingPlugin)
public:
    std::unique_ptr<Publishers> createPublishers(int cycleSeconds, LogFunction log) override {
        return std::make_unique<PublisherSet>(cycleSeconds, std::move(log));
    }
    ConnectionTestResult testConnection(const MqttSettings& settings,
                                        const std::optional<QString>& password) override {
        return publish::testConnection(settings, password);
    }
};

} // namespace publish

#include "PublishingPluginMain.moc"
