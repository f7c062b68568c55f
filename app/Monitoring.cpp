#include "app/Monitoring.h"

#include "alarms/AlarmTexts.h"
#include "config/SecretStore.h"
#include "core/EventLog.h"
#include "core/HistorySettings.h"
#include "core/ModuleState.h"
#include "history/HistoryRecorder.h"
#include "link/SnapshotFeed.h"
#include "publish/IntegrationSettings.h"
#include "publish/OnDemandPublishers.h"
#include "trend/TrendSource.h"

#include <QApplication>
#include <algorithm>

namespace {
// About half a second a tick: the pause of CyclePauseLimit ticks and the exchange.
int cycleSeconds(const ModuleState& state) {
    return std::max(1, (state.CyclePauseLimit + 2) / 2);
}

publish::AlarmNotice noticeOf(const AlarmTransition& t) {
    publish::AlarmNotice notice;
    notice.kind = alarmtexts::conditionName(t.condition);
    notice.text = t.logLine;
    notice.time = t.time;
    switch (t.kind) {
    case AlarmTransition::Kind::Raised:
        notice.change = publish::AlarmNotice::Change::Raised;
        break;
    case AlarmTransition::Kind::Cleared:
        notice.change = publish::AlarmNotice::Change::Cleared;
        break;
    case AlarmTransition::Kind::Acknowledged:
        notice.change = publish::AlarmNotice::Change::Acknowledged;
        break;
    }
    return notice;
}
} // namespace

Monitoring::Monitoring(const ModuleState& state, const EventLog& log, SnapshotFeed& feed,
                       Notice notice, std::unique_ptr<SecretStore> secrets)
    : state_(state), log_(log), feed_(feed), notice_(std::move(notice)),
      secrets_(secrets ? std::move(secrets) : std::make_unique<SecretStore>()) {
    const settings::HistorySettings stored = settings::HistorySettings::read();
    HistoryRecorder::Setup setup;
    setup.folder = trend::defaultHistoryFolder();
    setup.moduleIndex = state_.ModuleIndex;
    setup.keepDays = stored.days;
    // The recorder only needs the instant (every tick asks for the day): UTC spares it
    // the local-time look-up, which was most of an idle tick.
    history_ = std::make_unique<HistoryRecorder>(
        setup, [this] { return clock_.nowUtc(); },
        [this](const QString& message) { log_.WriteLog(message); });
    history_->setRecording(stored.enabled);
    startAlarms();
    startPublishers();
    feed_.addSink(*this);
}

Monitoring::~Monitoring() {
    feed_.removeSink(*this);
}

void Monitoring::startAlarms() {
    const AlarmSettings settings =
        AlarmSettings::read([this](const QString& line) { log_.WriteLog(line); });
    alarms_ = std::make_unique<AlarmEngine>(settings, clock_, [this](const AlarmTransition& t) {
        log_.WriteLog(t.logLine);
        if (publishers_)
            publishers_->alarm(noticeOf(t));
        if (changed_)
            changed_();
    });
}

// Every adapter is off until the store switches it on, and the plugin with the adapters'
// libraries is loaded only then. The secret store is asked for the password only once
// MQTT is on, and before it connects, so a desktop that never uses it is never asked to
// unlock its keyring.
void Monitoring::startPublishers() {
    publishers_ = std::make_unique<publish::OnDemandPublishers>(
        cycleSeconds(state_), [this](const QString& line) { log_.WriteLog(line); });
    restartPublishers();
}

void Monitoring::restartPublishers() {
    const auto log = [this](const QString& line) { log_.WriteLog(line); };
    const publish::IntegrationSettings settings =
        publish::IntegrationSettings::read(state_.ModuleIndex, log);
    if (!settings.mqttEnabled || passwordAsked_) {
        publishers_->restart(settings);
        return;
    }
    passwordAsked_ = true;
    secrets_->readMqttPassword([this, log](const SecretStore::Result& result) {
        if (result.outcome == SecretStore::Outcome::Done && !passwordTyped_)
            publishers_->setMqttPassword(result.password);
        publishers_->restart(publish::IntegrationSettings::read(state_.ModuleIndex, log));
    });
}

void Monitoring::setMqttPassword(const std::optional<QString>& password) {
    passwordAsked_ = true;
    passwordTyped_ = true;
    publishers_->setMqttPassword(password);
}

void Monitoring::take(const Snapshot& snapshot) {
    history_->take(snapshot);
    alarms_->take(snapshot);
    publishers_->take(snapshot);
    if (changed_)
        changed_();
}

void Monitoring::tick() {
    alarms_->tick();
    if (const auto text = alarms_->balloons().next(clock_.elapsedMs())) {
        notice_(*text);
        if (alarms_->settings().sound)
            QApplication::beep();
    }
    history_->checkDay();
}

void Monitoring::reloadSettings() {
    const settings::HistorySettings stored = settings::HistorySettings::read();
    history_->setRecording(stored.enabled);
    history_->setKeepDays(stored.days);
    restartPublishers();
    const AlarmSettings settings =
        AlarmSettings::read([this](const QString& line) { log_.WriteLog(line); });
    if (settings != alarms_->settings())
        startAlarms();
}
