#pragma once

#include "publish/Publishers.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace publish {

class PublishingPlugin;

// The desktop's publishers: nothing of the adapters is loaded while all three are off.
// The first restart that switches one on loads the plugin and hands everything on to
// the set it makes; where the plugin cannot be loaded, each adapter switched on stays
// off with one log line and a status text giving the loader's reason, as an adapter
// whose settings are wrong does, and the program runs on.
class OnDemandPublishers final : public Publishers {
    Q_OBJECT
public:
    using LogFunction = std::function<void(const QString& line)>;
    struct Loaded {
        PublishingPlugin* plugin = nullptr;
        QString error; // why there is none
    };
    using Loader = std::function<Loaded()>;

    // The plugin zav-publish where no loader is given.
    OnDemandPublishers(int cycleSeconds, LogFunction log, Loader loader = {},
                       QObject* parent = nullptr);
    ~OnDemandPublishers() override;

    // The plugin as the program finds it.
    static Loaded loadPlugin();

    void setMqttPassword(const std::optional<QString>& password) override;
    void restart(const IntegrationSettings& settings) override;
    void stop() override;
    bool isRunning(Adapter adapter) const override;
    QString statusText(Adapter adapter) const override;
    void take(const Snapshot& snapshot) override;
    void alarm(const AlarmNotice& notice) override;

    // Whether the adapters' set has been made (the plugin loaded).
    bool loaded() const { return set_ != nullptr; }

private:
    void setStatus(Adapter adapter, const QString& text);

    const int cycleSeconds_;
    const LogFunction log_;
    const Loader loader_;
    std::optional<QString> mqttPassword_;
    std::optional<Snapshot> last_;
    std::unique_ptr<Publishers> set_;
    std::array<QString, 3> status_;
};

} // namespace publish
