#include "service/FleetMqtt.h"

#include <QSysInfo>

namespace {
// Every module is the first of its own: the node tells them apart.
constexpr quint8 ModuleIndex = 1;
} // namespace

publish::MqttSettings fleetConnection(const publish::MqttSettings& section) {
    publish::MqttSettings s = section;
    if (s.clientId.isEmpty())
        s.clientId = QStringLiteral("zavd-") + QSysInfo::machineHostName();
    return s;
}

QByteArray fleetStatusTopic(const publish::MqttSettings& connection) {
    // A client id may hold what a topic level must not.
    QString id = connection.clientId;
    for (QChar& c : id)
        if (c == u'/' || c == u'+' || c == u'#')
            c = u'_';
    return (connection.baseTopic + QStringLiteral("/zavd/") + id + QStringLiteral("/status"))
        .toUtf8();
}

publish::MqttSettings fleetNode(const publish::MqttSettings& section, const QString& node) {
    publish::MqttSettings s = section;
    s.node = node;
    s.moduleIndex = ModuleIndex;
    return s;
}
