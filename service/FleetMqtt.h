#pragma once

#include "publish/mqtt/MqttSettings.h"

#include <QByteArray>
#include <QString>

// The fleet's one broker connection: the [mqtt] section's broker and client id (else
// "zavd-<host name>"), its last will on the service's own status topic.
publish::MqttSettings fleetConnection(const publish::MqttSettings& section);

// <base>/zavd/<client id>/status: a level deeper than every module's <base>/<node>/status,
// so never one of theirs, and apart for each service host publishing into the broker.
QByteArray fleetStatusTopic(const publish::MqttSettings& connection);

// A module's topics on it: <base>/<node>/...
publish::MqttSettings fleetNode(const publish::MqttSettings& section, const QString& node);
