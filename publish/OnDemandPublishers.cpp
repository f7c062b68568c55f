/*
 * Stands in for a set of publishers until one is wanted, then forwards to it. Before that, the
 * password and the newest snapshot are held here; the first restart with a switch on runs the
 * loader, creates the set and replays what was held. From then on calls go to the set, whose
 * status signals are copied into the local texts and emitted again.
 */
#include "publish/OnDemandPublishers.h"

#include "core/PluginLoader.h"
#include "publish/PublishingPlugin.h"

#include <algorithm>

namespace publish {
namespace {

constexpr std::array Adapters{Publishers::Adapter::Mqtt, Publishers::Adapter::Metrics,
                              Publishers::Adapter::Modbus};

QString nameOf(Publishers::Adapter adapter) {
    switch (adapter) {
    case Publishers::Adapter::Mqtt:
        return QStringLiteral("MQTT");
    case Publishers::Adapter::Metrics:
        return QStringLiteral("Prometheus");
    case Publishers::Adapter::Modbus:
        break;
    }
    return QStringLiteral("Modbus TCP");
}

bool switchedOn(const IntegrationSettings& s, Publishers::Adapter adapter) {
    switch (adapter) {
    case Publishers::Adapter::Mqtt:
        return s.mqttEnabled;
    case Publishers::Adapter::Metrics:
        return s.metricsEnabled;
    case Publishers::Adapter::Modbus:
        break;
    }
    return s.modbusEnabled;
}

} // namespace

OnDemandPublishers::OnDemandPublishers(int cycleSeconds, LogFunction log, Loader loader,
                                       QObject* parent)
    : Publishers(parent), cycleSeconds_(cycleSeconds), log_(std::move(log)),
      loader_(loader ? std::move(loader) : Loader(&OnDemandPublishers::loadPlugin)) {
    status_.fill(QStringLiteral("Off"));
}

OnDemandPublishers::~OnDemandPublishers() = default;

OnDemandPublishers::Loaded OnDemandPublishers::loadPlugin() {
    const auto plugin = plugins::load<PublishingPlugin>(PublishingPluginName);
    return {plugin.instance, plugin.error};
}

// Held here so that a set created by a later restart() still receives it.
void OnDemandPublishers::setMqttPassword(const std::optional<QString>& password) {
    mqttPassword_ = password;
    if (set_)
        set_->setMqttPassword(password);
}

void OnDemandPublishers::restart(const IntegrationSettings& settings) {
    // Once made, the set stays for the life of this object, so switching everything off later is
    // left to its own restart().
    if (set_) {
        set_->restart(settings);
        return;
    }
    if (!std::any_of(Adapters.begin(), Adapters.end(),
                     [&](Adapter a) { return switchedOn(settings, a); })) {
        for (const Adapter a : Adapters)
            setStatus(a, QStringLiteral("Off"));
        return;
    }

    // Reached on each restart while there is no set and a switch is on, so a failed load is tried
    // again the next time.
    const Loaded loaded = loader_();
    if (!loaded.plugin) {
        for (const Adapter a : Adapters) {
            if (!switchedOn(settings, a)) {
                setStatus(a, QStringLiteral("Off"));
                continue;
            }
            if (log_)
                log_(QStringLiteral("%1 off: %2").arg(nameOf(a), loaded.error));
            setStatus(a, QStringLiteral("Off: ") + loaded.error);
        }
        return;
    }

    set_ = loaded.plugin->createPublishers(cycleSeconds_, log_);
    // Connected before anything starts, so texts that change during the set's restart() are passed
    // on as they happen.
    connect(set_.get(), &Publishers::statusChanged, this,
            [this](Adapter adapter, const QString& text) { setStatus(adapter, text); });
    if (mqttPassword_)
        set_->setMqttPassword(mqttPassword_);
    // The adapters start with the newest values rather than waiting a cycle.
    if (last_)
        set_->take(*last_);
    // Password and snapshot have to be handed over by now: the set uses both while it starts its
    // adapters.
    set_->restart(settings);
    // Replaces texts left by an earlier failed load. An adapter switched off since then is "Off"
    // in the new set from the beginning, so no signal would come to clear its old "Off: ..."
    // reason here.
    for (const Adapter a : Adapters)
        setStatus(a, set_->statusText(a));
}

void OnDemandPublishers::stop() {
    if (set_)
        set_->stop();
    for (const Adapter a : Adapters)
        setStatus(a, set_ ? set_->statusText(a) : QStringLiteral("Off"));
}

bool OnDemandPublishers::isRunning(Adapter adapter) const {
    return set_ && set_->isRunning(adapter);
}

QString OnDemandPublishers::statusText(Adapter adapter) const {
    return status_[size_t(adapter)];
}

void OnDemandPublishers::take(const Snapshot& snapshot) {
    if (set_)
        set_->take(snapshot);
    else
        last_ = snapshot;
}

// Unlike a snapshot, a notice that comes before the set exists is dropped, not replayed later.
void OnDemandPublishers::alarm(const AlarmNotice& notice) {
    if (set_)
        set_->alarm(notice);
}

void OnDemandPublishers::setStatus(Adapter adapter, const QString& text) {
    QString& current = status_[size_t(adapter)];
    if (current == text)
        return;
    current = text;
    emit statusChanged(adapter, text);
}

} // namespace publish
