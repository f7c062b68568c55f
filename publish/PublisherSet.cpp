/*
 * Runs the MQTT, metrics and Modbus adapters side by side and keeps a status text for each. A
 * restart compares the new settings with the ones kept from the last call and touches just the
 * adapters whose own keys changed. Snapshots are passed to whatever is running, and the latest is
 * kept so that an adapter started later has values at once. A start that fails leaves its pointer
 * empty, which is what marks an adapter as not running.
 */
#include "publish/PublisherSet.h"

#include "publish/metrics/MetricsExposer.h"
#include "publish/metrics/MetricsFeed.h"
#include "publish/metrics/MetricsRegistry.h"
#include "publish/modbus/ModbusAdapter.h"
#include "publish/mqtt/MqttPublisher.h"

namespace publish {

namespace {

constexpr qsizetype index(PublisherSet::Adapter adapter) {
    return qsizetype(adapter);
}

// These names must equal the ones the adapters put before their own texts, or withoutName finds no
// prefix to cut.
QString adapterName(PublisherSet::Adapter adapter) {
    switch (adapter) {
    case PublisherSet::Adapter::Mqtt:
        return QStringLiteral("MQTT");
    case PublisherSet::Adapter::Metrics:
        return QStringLiteral("Prometheus");
    case PublisherSet::Adapter::Modbus:
        break;
    }
    return QStringLiteral("Modbus TCP");
}

// The adapters' texts start with their own name ("Modbus TCP: cannot listen ..."); the
// page shows them under that name already.
QString withoutName(PublisherSet::Adapter adapter, const QString& text) {
    // "Modbus TCP: cannot listen" becomes "Cannot listen". A text without the prefix just gets its
    // capital, and an empty one stays empty.
    const QString prefix = adapterName(adapter) + QStringLiteral(": ");
    QString rest = text.startsWith(prefix) ? text.mid(prefix.size()) : text;
    if (!rest.isEmpty())
        rest[0] = rest[0].toUpper();
    return rest;
}

// The stored keys one adapter is started from: unchanged ones leave it running.
QMap<QString, QString> keysOf(const IntegrationSettings& s, const QString& prefix,
                              const QStringList& more = {}) {
    QMap<QString, QString> keys = s.toStored();
    for (auto it = keys.begin(); it != keys.end();) {
        if (it.key().startsWith(prefix) || more.contains(it.key()))
            ++it;
        else
            it = keys.erase(it);
    }
    // The module number is not among the stored keys but goes into what the adapters are given, so
    // it is added for the comparison: a change of module restarts them.
    keys.insert(QStringLiteral("module"), QString::number(s.moduleIndex));
    return keys;
}

bool changed(const std::optional<IntegrationSettings>& before, const IntegrationSettings& now,
             const QString& prefix, const QStringList& more = {}) {
    return !before || keysOf(*before, prefix, more) != keysOf(now, prefix, more);
}

} // namespace

PublisherSet::PublisherSet(int cycleSeconds, LogFunction log, QObject* parent)
    : Publishers(parent), cycleSeconds_(cycleSeconds), log_(std::move(log)) {
    // Filled directly rather than through setStatus, as nobody can be connected to the signal yet.
    status_.fill(QStringLiteral("Off"));
}

PublisherSet::~PublisherSet() {
    // MQTT first: its log callback points back here while it says offline.
    mqtt_.reset();
}

// Just kept: a running publisher goes on with the old password until the next restart sees that
// the two differ.
void PublisherSet::setMqttPassword(const std::optional<QString>& password) {
    mqttPassword_ = password;
}

void PublisherSet::restart(const IntegrationSettings& settings) {
    // The old settings are copied out first, because the restart methods read the new ones from
    // settings_.
    const std::optional<IntegrationSettings> before = settings_;
    settings_ = settings;

    // An adapter that was refused has an empty pointer, so each restart tries it again even with
    // unchanged settings.
    if (!settings.mqttEnabled)
        stopMqtt();
    else if (!mqtt_ || mqttPassword_ != mqttPasswordInUse_ ||
             changed(before, settings, QStringLiteral("Mqtt")))
        restartMqtt();

    // MqttNode counts for the metrics as well, since restartMetrics hands the node to the feed:
    // going from "zav1" to "zav2" restarts them though no Metrics key changed.
    if (!settings.metricsEnabled) {
        feed_.reset();
        exposer_.reset();
        registry_.reset();
        setStatus(Adapter::Metrics, QStringLiteral("Off"));
    } else if (!exposer_ ||
               changed(before, settings, QStringLiteral("Metrics"), {QStringLiteral("MqttNode")})) {
        restartMetrics();
    }

    if (!settings.modbusEnabled) {
        modbus_.reset();
        setStatus(Adapter::Modbus, QStringLiteral("Off"));
    } else if (!modbus_ || changed(before, settings, QStringLiteral("Modbus"))) {
        restartModbus();
    }
}

void PublisherSet::stop() {
    stopMqtt();
    feed_.reset();
    exposer_.reset();
    registry_.reset();
    modbus_.reset();
    // With no settings to compare, the next restart starts whatever is enabled. The password and
    // the last snapshot are kept for it.
    settings_.reset();
    setStatus(Adapter::Metrics, QStringLiteral("Off"));
    setStatus(Adapter::Modbus, QStringLiteral("Off"));
}

// reset empties mqtt_ before it destroys the publisher, so lines logged on the way out do not
// touch the status, which ends as "Off".
void PublisherSet::stopMqtt() {
    mqtt_.reset();
    mqttLastLine_.clear();
    setStatus(Adapter::Mqtt, QStringLiteral("Off"));
}

void PublisherSet::restartMqtt() {
    stopMqtt();
    const MqttSettings settings = settings_->mqtt(cycleSeconds_);
    mqttBroker_ = settings.host + u':' + QString::number(settings.port);
    auto mqtt = std::make_unique<MqttPublisher>(settings);
    // Set before start, because the reasons for a refusal come through this callback.
    mqtt->setLog([this](const QString& line) { onMqttLine(line); });
    if (mqttPassword_)
        mqtt->setPassword(*mqttPassword_);
    mqttPasswordInUse_ = mqttPassword_;

    // Its reasons for not starting arrive one per line: they go out as one.
    mqttStartLines_.clear();
    mqttStarting_ = true;
    const bool started = mqtt->start();
    mqttStarting_ = false;
    // Lines "MQTT: x" and "MQTT: y" go out as "MQTT off: X; Y". The publisher is still local here
    // and is destroyed on return, leaving mqtt_ empty.
    if (!started) {
        QStringList reasons;
        for (const QString& line : std::as_const(mqttStartLines_))
            reasons << withoutName(Adapter::Mqtt, line);
        refused(Adapter::Mqtt, reasons.join(QStringLiteral("; ")));
        return;
    }
    for (const QString& line : std::as_const(mqttStartLines_))
        log_(line);
    connect(mqtt.get(), &MqttPublisher::statusChanged, this,
            [this](const MqttStatus& status) { onMqttStatus(status); });
    mqtt_ = std::move(mqtt);
    setStatus(Adapter::Mqtt, QStringLiteral("Connecting to ") + mqttBroker_);
    // Without this the new publisher would have no values until the next snapshot comes.
    if (last_)
        mqtt_->take(*last_);
}

void PublisherSet::onMqttLine(const QString& line) {
    if (mqttStarting_) {
        mqttStartLines_ << line;
        return;
    }
    if (log_)
        log_(line);
    // While it is away, the page shows the latest reason and the next try.
    if (mqtt_ && !mqtt_->status().connected)
        setStatus(Adapter::Mqtt, withoutName(Adapter::Mqtt, line));
}

// Losing the connection sets no text here; the publisher's next log line does that in onMqttLine.
void PublisherSet::onMqttStatus(const MqttStatus& status) {
    if (status.connected)
        setStatus(Adapter::Mqtt, QStringLiteral("Connected to ") + mqttBroker_);
}

// The registry is made anew, so nothing from the previous run is carried over. The feed follows
// once the exposer has started; a refusal leaves all three pointers empty.
void PublisherSet::restartMetrics() {
    feed_.reset();
    exposer_.reset();
    registry_ = std::make_shared<MetricsRegistry>();
    auto exposer = std::make_unique<MetricsExposer>(registry_);
    const MetricsSettings settings = settings_->metrics();
    if (!exposer->start(settings)) {
        registry_.reset();
        refused(Adapter::Metrics, withoutName(Adapter::Metrics, exposer->error()));
        return;
    }
    exposer_ = std::move(exposer);
    feed_ = std::make_unique<MetricsFeed>(registry_, settings_->mqttNode);
    setStatus(Adapter::Metrics, QStringLiteral("Serving /metrics on ") + settings.listen);
    if (last_)
        feed_->take(*last_);
}

void PublisherSet::restartModbus() {
    // The old adapter goes before the new one starts, as both may be set to the same address.
    modbus_.reset();
    const ModbusSettings settings = settings_->modbus();
    // The server's lines come from its own thread; the log is this one's.
    auto modbus = makeModbusAdapter(settings, [this](const QString& line) {
        // Queued, so a line logged during start reaches the log after this method has returned to
        // the event loop. The line is captured by value, and the call is dropped if this object is
        // gone by then.
        QMetaObject::invokeMethod(
            this, [this, line] { log_(line); }, Qt::QueuedConnection);
    });
    if (!modbus->start()) {
        refused(Adapter::Modbus, withoutName(Adapter::Modbus, modbus->error()));
        return;
    }
    modbus_ = std::move(modbus);
    setStatus(Adapter::Modbus,
              QStringLiteral("Serving unit %1 on %2").arg(settings.unit).arg(settings.listen));
    if (last_)
        modbus_->take(*last_);
}

void PublisherSet::refused(Adapter adapter, const QString& reason) {
    if (log_)
        log_(QStringLiteral("%1 off: %2").arg(adapterName(adapter), reason));
    setStatus(adapter, QStringLiteral("Off: ") + reason);
}

// The signal goes out on a real change, so a reason repeated at every reconnection is announced
// once.
void PublisherSet::setStatus(Adapter adapter, const QString& text) {
    QString& current = status_[size_t(index(adapter))];
    if (current == text)
        return;
    current = text;
    emit statusChanged(adapter, text);
}

bool PublisherSet::isRunning(Adapter adapter) const {
    switch (adapter) {
    case Adapter::Mqtt:
        return mqtt_ != nullptr;
    case Adapter::Metrics:
        return exposer_ != nullptr;
    case Adapter::Modbus:
        break;
    }
    return modbus_ != nullptr;
}

QString PublisherSet::statusText(Adapter adapter) const {
    return status_[size_t(index(adapter))];
}

// Kept even while all adapters are off. The metrics get theirs through the feed, not the exposer.
void PublisherSet::take(const Snapshot& snapshot) {
    last_ = snapshot;
    if (mqtt_)
        mqtt_->take(snapshot);
    if (feed_)
        feed_->take(snapshot);
    if (modbus_)
        modbus_->take(snapshot);
}

// Alarms go to MQTT alone and are not kept: one raised while it is off is not sent later.
void PublisherSet::alarm(const AlarmNotice& notice) {
    if (mqtt_)
        mqtt_->alarm(notice);
}

} // namespace publish
