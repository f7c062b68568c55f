#include "app/Monitoring.h"

#include "config/SecretStore.h"
#include "core/DayCount.h"
#include "core/EventLog.h"
#include "core/HistoryFolder.h"
#include "core/HistorySettings.h"
#include "core/ModuleState.h"
#include "history/HistoryRecorder.h"
#include "publish/IntegrationSettings.h"
#include "publish/OnDemandPublishers.h"

#include <QApplication>
#include <algorithm>

namespace {
// About half a second a tick: the pause of CyclePauseLimit ticks and the exchange.
int cycleSeconds(const ModuleState& state) {
    return std::max(1, (state.CyclePauseLimit + 2) / 2);
}

} // namespace

Monitoring::Monitoring(const ModuleState& state, const EventLog& log, ModuleMonitor& monitor,
                       Notice notice, std::unique_ptr<SecretStore> secrets)
    : state_(state), log_(log), notice_(std::move(notice)), monitor_(monitor),
      secrets_(secrets ? std::move(secrets) : std::make_unique<SecretStore>()) {
    const settings::HistorySettings stored =
        settings::HistorySettings::read([this](const QString& line) { log_.WriteLog(line); });
    HistoryRecorder::Setup setup;
    if (!settings::makeHistoryFolderPrivate())
        log_.WriteLog(QStringLiteral("History folder not made private: ") +
                      settings::defaultHistoryFolder());
    setup.folder = settings::defaultHistoryFolder();
    setup.moduleIndex = state_.ModuleIndex;
    setup.keepDays = stored.days;
    setup.expired = [this](int files, int keepDays) {
        log_.WriteLog(daycount::expiredLine(files, keepDays));
    };
    if (stored.compress) {
        // Deletions are told on the folder's thread; the log is written on this one.
        retention_ = std::make_unique<history::FolderRetention>(
            setup.folder, true, history::FolderRetention::StepHook{},
            [this](const QString& /*series*/, int files, int keepDays) {
                QMetaObject::invokeMethod(
                    &logContext_,
                    [this, files, keepDays] {
                        log_.WriteLog(daycount::expiredLine(files, keepDays));
                    },
                    Qt::QueuedConnection);
            });
        setup.retention = retention_.get();
    }
    ModuleMonitor::Hooks hooks;
    hooks.historyFailed = [this](const QString& message) { log_.WriteLog(message); };
    hooks.alarmLine = [this](const QString& line, AlarmTransition::Kind) { log_.WriteLog(line); };
    hooks.changed = [this] {
        if (changed_)
            changed_();
    };
    monitor_.start(clock_, setup, std::move(hooks), [this] { return readAlarmSettings(); });
    monitor_.history().setRecording(stored.enabled);
    startPublishers();
}

// The monitor leaves the feed before the publishers it feeds go.
Monitoring::~Monitoring() {
    monitor_.stop();
    // The store left the syncing of its last file to the retention.
    if (retention_)
        retention_->syncAll();
}

AlarmSettings Monitoring::readAlarmSettings() const {
    return AlarmSettings::read([this](const QString& line) { log_.WriteLog(line); });
}

// Every adapter is off until the store switches it on, and the plugin with the adapters'
// libraries is loaded only then. The secret store is asked for the password only once
// MQTT is on, and before it connects, so a desktop that never uses it is never asked to
// unlock its keyring.
void Monitoring::startPublishers() {
    publishers_ = std::make_unique<publish::OnDemandPublishers>(
        cycleSeconds(state_), [this](const QString& line) { log_.WriteLog(line); });
    monitor_.addPublisher(
        *publishers_, [this](const publish::AlarmNotice& notice) { publishers_->alarm(notice); });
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

void Monitoring::tick() {
    monitor_.tick();
    if (const auto balloon = monitor_.nextBalloon()) {
        notice_(balloon->text, balloon->icon);
        if (monitor_.alarms().settings().sound)
            QApplication::beep();
    }
    monitor_.history().checkDay();
}

void Monitoring::reloadSettings() {
    const settings::HistorySettings stored = settings::HistorySettings::read();
    monitor_.history().setRecording(stored.enabled);
    monitor_.history().setKeepDays(stored.days);
    restartPublishers();
    const AlarmSettings settings = readAlarmSettings();
    if (settings != monitor_.alarms().settings())
        monitor_.changeAlarmSettings(settings);
}
