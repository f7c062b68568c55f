#pragma once

#include "alarms/AlarmClock.h"
#include "alarms/AlarmEngine.h"
#include "config/SecretStore.h"
#include "monitor/ModuleMonitor.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class EventLog;

namespace publish {
class Publishers;
}
struct ModuleState;

// The desktop's face of its ModuleMonitor: the settings of the stored preferences,
// the publishers behind their plugin with the password of the secret store, the
// balloons with their beep. The window ticks it with the link and shows what it says;
// nothing here reads a widget.
class Monitoring final {
public:
    using Notice = std::function<void(const QString& text, BalloonIcon icon)>;

    // Reads [History] and [Alarms] and starts the window's monitor with them; the link
    // should be running from now on. The monitor outlives this; it stops again when
    // this goes. `secrets` stands in for the desktop's secret store where given (the tests).
    Monitoring(const ModuleState& state, const EventLog& log, ModuleMonitor& monitor, Notice notice,
               std::unique_ptr<SecretStore> secrets = nullptr);
    ~Monitoring();
    Monitoring(const Monitoring&) = delete;
    Monitoring& operator=(const Monitoring&) = delete;

    // Every tick of the window's timer: time passes for the alarms without snapshots,
    // the next waiting balloon is shown, a midnight without snapshots prunes the files.
    void tick();

    // The ring runs always; the day files only while history is switched on.
    const HistoryRecorder& history() const { return monitor_.history(); }
    AlarmEngine& alarms() { return monitor_.alarms(); }
    publish::Publishers& publishers() { return *publishers_; }
    SecretStore& secrets() { return *secrets_; }

    // The preferences changed: history on or off, days kept, the publishers as the
    // store now says; alarm settings re-read
    // (changed ones start the alarms afresh: what is still true is raised again).
    void reloadSettings();

    // A password typed in the Integration page; it wins over a read still under way.
    void setMqttPassword(const std::optional<QString>& password);

    // Called after each snapshot and each alarm transition, for windows that show them.
    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

private:
    AlarmSettings readAlarmSettings() const;
    void startPublishers();
    void restartPublishers();

    const ModuleState& state_;
    const EventLog& log_;
    const Notice notice_;
    SystemAlarmClock clock_;
    ModuleMonitor& monitor_;
    std::unique_ptr<SecretStore> secrets_;
    std::unique_ptr<publish::Publishers> publishers_;
    // The folder thread's log lines reach the log through it; gone after the retention.
    QObject logContext_;
    // Only while [History] Compress is on: it compresses the finished days.
    std::unique_ptr<history::FolderRetention> retention_;
    bool passwordAsked_ = false; // of the store, or typed in the page
    bool passwordTyped_ = false;
    std::function<void()> changed_;
};
