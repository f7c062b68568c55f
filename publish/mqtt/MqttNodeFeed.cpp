/*
 * Ties one node's stay on a shared session to this object's life: the constructor keeps the id
 * that every forwarded snapshot and alarm carries.
 */
#include "publish/mqtt/MqttNodeFeed.h"

#include <utility>

namespace publish {

MqttNodeFeed::MqttNodeFeed(std::shared_ptr<MqttSession> session, const MqttSettings& node)
    : m_session(std::move(session)), m_id(m_session->addNode(node)) {}

MqttNodeFeed::~MqttNodeFeed() {
    m_session->removeNode(m_id);
}

void MqttNodeFeed::take(const Snapshot& snapshot) {
    m_session->take(m_id, snapshot);
}

void MqttNodeFeed::alarm(const AlarmNotice& notice) {
    m_session->alarm(m_id, notice);
}

} // namespace publish
