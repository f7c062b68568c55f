#include "publish/mqtt/MqttPublisher.h"

#include "publish/mqtt/MqttNodeFeed.h"
#include "publish/mqtt/MqttPassword.h"
#include "publish/mqtt/MqttSession.h"
#include "publish/mqtt/MqttTopics.h"

namespace publish {

MqttPublisher::MqttPublisher(MqttSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {}

MqttPublisher::~MqttPublisher() {
    // The module's offline goes out with the connection's, which is its own here.
    feed_.reset();
    session_.reset();
}

void MqttPublisher::setLog(LogFunction log) {
    log_ = std::move(log);
}

void MqttPublisher::setPassword(const QString& password) {
    password_ = password;
}

void MqttPublisher::log(const QString& line) const {
    if (log_)
        log_(line);
}

bool MqttPublisher::start() {
    if (session_)
        return true;
    const QStringList errors = settings_.validate();
    for (const QString& e : errors)
        log(QStringLiteral("MQTT: %1").arg(e));
    const PasswordRead secret = resolvePassword(password_, settings_.passwordFile);
    if (!secret.error.isEmpty())
        log(QStringLiteral("MQTT: %1").arg(secret.error));
    if (!errors.isEmpty() || !secret.error.isEmpty())
        return false;

    // The module's own status is the connection's, so its last will is the module's.
    session_ =
        std::make_shared<MqttSession>(settings_, secret.password, MqttTopics(settings_).status());
    connect(session_.get(), &MqttSession::logLine, this, [this](const QString& l) { log(l); });
    connect(session_.get(), &MqttSession::statusChanged, this, [this](const MqttStatus& s) {
        status_ = s;
        emit statusChanged(s);
    });
    feed_ = std::make_unique<MqttNodeFeed>(session_, settings_);
    // From the event loop, as a caller expects of a connection that may fail at once.
    QMetaObject::invokeMethod(session_.get(), &MqttSession::start, Qt::QueuedConnection);
    return true;
}

void MqttPublisher::take(const Snapshot& snapshot) {
    if (feed_)
        feed_->take(snapshot);
}

void MqttPublisher::alarm(const AlarmNotice& notice) {
    if (feed_)
        feed_->alarm(notice);
}

} // namespace publish
