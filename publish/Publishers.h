#pragma once

#include "core/Snapshot.h"
#include "publish/IntegrationSettings.h"
#include "publish/mqtt/MqttEvents.h"

#include <QObject>
#include <QString>
#include <optional>

namespace publish {

// The publishers of one module as a window sees them: started from the [Integration]
// settings, each adapter with a status line, fed with the module's snapshots and alarm
// transitions. The desktop holds them through this, so it runs without the adapters'
// libraries until one is switched on.
class Publishers : public QObject, public SnapshotSink {
    Q_OBJECT
public:
    enum class Adapter : quint8 { Mqtt, Metrics, Modbus };
    Q_ENUM(Adapter)

    using QObject::QObject;

    // The password from the secret store, nothing when it holds none (the password file
    // is used then). Taken at the next restart.
    virtual void setMqttPassword(const std::optional<QString>& password) = 0;
    // Starts what the settings switch on and stops the rest.
    virtual void restart(const IntegrationSettings& settings) = 0;
    virtual void stop() = 0;

    virtual bool isRunning(Adapter adapter) const = 0;
    // One line for the settings page: off, running where, or why it could not start.
    virtual QString statusText(Adapter adapter) const = 0;

    virtual void alarm(const AlarmNotice& notice) = 0;

signals:
    void statusChanged(publish::Publishers::Adapter adapter, const QString& text);
};

} // namespace publish
