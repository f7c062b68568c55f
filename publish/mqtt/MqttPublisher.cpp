#include "publish/mqtt/MqttPublisher.h"

#include "publish/mqtt/MqttPassword.h"
#include "publish/mqtt/MqttWorker.h"

namespace publish {

MqttPublisher::MqttPublisher(MqttSettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)) {
    m_thread.setObjectName(QStringLiteral("mqtt"));
}

MqttPublisher::~MqttPublisher() {
    if (!m_worker)
        return;
    MqttWorker* worker = m_worker.get();
    QThread* home = thread();
    QMetaObject::invokeMethod(
        worker, [worker, home] { worker->stop(home); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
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
    if (m_worker)
        return true;
    const QStringList errors = m_settings.validate();
    for (const QString& e : errors)
        log(QStringLiteral("MQTT: %1").arg(e));
    const PasswordRead secret = resolvePassword(m_password, m_settings.passwordFile);
    if (!secret.error.isEmpty())
        log(QStringLiteral("MQTT: %1").arg(secret.error));
    if (!errors.isEmpty() || !secret.error.isEmpty())
        return false;

    m_worker = std::make_unique<MqttWorker>(m_settings, secret.password);
    m_worker->moveToThread(&m_thread);
    connect(m_worker.get(), &MqttWorker::logLine, this, [this](const QString& l) { log(l); });
    connect(m_worker.get(), &MqttWorker::statusChanged, this, [this](const MqttStatus& s) {
        m_status = s;
        emit statusChanged(s);
    });
    m_thread.start();
    MqttWorker* worker = m_worker.get();
    QMetaObject::invokeMethod(
        worker, [worker] { worker->start(); }, Qt::QueuedConnection);
    return true;
}

void MqttPublisher::take(const Snapshot& snapshot) {
    if (!m_worker)
        return;
    MqttWorker* worker = m_worker.get();
    QMetaObject::invokeMethod(
        worker, [worker, snapshot] { worker->take(snapshot); }, Qt::QueuedConnection);
}

void MqttPublisher::alarm(const AlarmNotice& notice) {
    if (!m_worker)
        return;
    MqttWorker* worker = m_worker.get();
    QMetaObject::invokeMethod(
        worker, [worker, notice] { worker->alarm(notice); }, Qt::QueuedConnection);
}

} // namespace publish
