#include "publish/mqtt/MqttPublisher.h"

#include "publish/mqtt/MqttNodeFeed.h"
#include "publish/mqtt/MqttPassword.h"
#include "publish/mqtt/MqttSession.h"
#include "publish/mqtt/MqttTopics.h"

namespace publish {

MqttPublisher::MqttPublisher(MqttSettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)) {}

MqttPublisher::~MqttPublisher() {
    // The module's offline goes out with the connection's, which is its own here.
    m_feed.reset();
    m_session.reset();
}

void MqttPublisher::setLog(LogFunction log) {
    m_log = std::move(log);
}

void MqttPublisher::setPassword(const QString& password) {
    m_password = password;
}

void MqttPublisher::log(const QString& line) const {
    if (m_log)
        m_log(line);
}

bool MqttPublisher::start() {
    if (m_session)
        return true;
    const QStringList errors = m_settings.validate();
    for (const QString& e : errors)
        log(QStringLiteral("MQTT: %1").arg(e));
    const PasswordRead secret = resolvePassword(m_password, m_settings.passwordFile);
    if (!secret.error.isEmpty())
        log(QStringLiteral("MQTT: %1").arg(secret.error));
    if (!errors.isEmpty() || !secret.error.isEmpty())
        return false;

    // The module's own status is the connection's, so its last will is the module's.
    m_session =
        std::make_shared<MqttSession>(m_settings, secret.password, MqttTopics(m_settings).status());
    connect(m_session.get(), &MqttSession::logLine, this, [this](const QString& l) { log(l); });
    connect(m_session.get(), &MqttSession::statusChanged, this, [this](const MqttStatus& s) {
        m_status = s;
        emit statusChanged(s);
    });
    m_feed = std::make_unique<MqttNodeFeed>(m_session, m_settings);
    // From the event loop, as a caller expects of a connection that may fail at once.
    QMetaObject::invokeMethod(m_session.get(), &MqttSession::start, Qt::QueuedConnection);
    return true;
}

void MqttPublisher::take(const Snapshot& snapshot) {
    if (m_feed)
        m_feed->take(snapshot);
}

void MqttPublisher::alarm(const AlarmNotice& notice) {
    if (m_feed)
        m_feed->alarm(notice);
}

} // namespace publish
