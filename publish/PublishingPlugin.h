#pragma once

#include "publish/Publishers.h"
#include "publish/mqtt/MqttConnectionTest.h"
#include "publish/mqtt/MqttSettings.h"

#include <QString>
#include <QtPlugin>
#include <functional>
#include <memory>
#include <optional>

namespace publish {

// What the plugin zav-publish gives the desktop: the adapters with their libraries
// (MQTT over libmosquitto, Prometheus, Modbus TCP), loaded when one is first used.
class PublishingPlugin {
public:
    using LogFunction = std::function<void(const QString& line)>;

    virtual ~PublishingPlugin() = default;

    // A running set of publishers, all off until restarted with settings that switch
    // one on; cycleSeconds as the desktop measures.
    virtual std::unique_ptr<Publishers> createPublishers(int cycleSeconds, LogFunction log) = 0;
    // "Test connection": blocks for up to ten seconds, meant for a worker thread.
    virtual ConnectionTestResult testConnection(const MqttSettings& settings,
                                                const std::optional<QString>& password) = 0;
};

inline const QString PublishingPluginName = QStringLiteral("zav-publish");

} // namespace publish

#define ZAV_PUBLISHING_PLUGIN_IID "zav.PublishingPlugin/1"
Q_DECLARE_INTERFACE(publish::PublishingPlugin, ZAV_PUBLISHING_PLUGIN_IID)
