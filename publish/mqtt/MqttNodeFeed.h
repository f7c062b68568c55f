#pragma once

#include "core/Snapshot.h"
#include "publish/mqtt/MqttEvents.h"
#include "publish/mqtt/MqttSession.h"

#include <memory>

namespace publish {

// One module's snapshots and alarm transitions onto a broker connection, under the
// module's own node. The node leaves the connection with it.
class MqttNodeFeed final : public SnapshotSink {
public:
    MqttNodeFeed(std::shared_ptr<MqttSession> session, const MqttSettings& node);
    ~MqttNodeFeed() override;
    MqttNodeFeed(const MqttNodeFeed&) = delete;
    MqttNodeFeed& operator=(const MqttNodeFeed&) = delete;

    void take(const Snapshot& snapshot) override;
    void alarm(const AlarmNotice& notice);

private:
    std::shared_ptr<MqttSession> session_;
    MqttSession::NodeId id_;
};

} // namespace publish
