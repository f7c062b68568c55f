/*
 * Ties a node's time on the session to this object's lifetime: the constructor adds it, the
 * destructor removes it, calls between carry its id.
 */
#include "publish/mqtt/MqttNodeFeed.h"

#include <utility>

namespace publish {

MqttNodeFeed::MqttNodeFeed(std::shared_ptr<MqttSession> session, const MqttSettings& node)
    : session_(std::move(session)), id_(session_->addNode(node)) {}

MqttNodeFeed::~MqttNodeFeed() {
    session_->removeNode(id_);
}

void MqttNodeFeed::take(const Snapshot& snapshot) {
    session_->take(id_, snapshot);
}

void MqttNodeFeed::alarm(const AlarmNotice& notice) {
    session_->alarm(id_, notice);
}

} // namespace publish
