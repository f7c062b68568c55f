#include "publish/mqtt/MqttDiscovery.h"

#include "Version.h"
#include "core/Channels.h"
#include "publish/mqtt/MqttSettings.h"
#include "publish/mqtt/MqttTopics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace publish {

namespace {

using sensors::ChannelKind;

// An entity before serialising. Callers may add fields to config until DiscoveryBuilder::config()
// turns it into a payload.
struct Entity {
    // The Home Assistant entity type, which is part of the discovery topic. Not owned; the callers
    // here pass string literals.
    const char* component;
    QByteArray object;
    QJsonObject config;
};

class DiscoveryBuilder {
public:
    DiscoveryBuilder(const MqttSettings& settings, const QString& deviceName,
                     QByteArray connectionStatus)
        : settings_(settings), topics_(settings), connectionStatus_(std::move(connectionStatus)) {
        device_ = QJsonObject{
            {"identifiers", QJsonArray{QString::fromUtf8(topics_.deviceId())}},
            {"name", deviceName},
            {"manufacturer", "Molvar"},
            {"model", "ZAV"},
            {"sw_version", QStringLiteral("%1.%2.%3")
                               .arg(zav::version::Major)
                               .arg(zav::version::Minor)
                               .arg(zav::version::Revision)},
        };
    }

    // An entity read from the state: unavailable unless both the program and the
    // module are online (and a shared connection), and expired when the cycles stop
    // coming.
    Entity fromState(const char* component, const QByteArray& object, const QString& name,
                     const QString& valueTemplate) const {
        QJsonObject c = common(component, object, name);
        c["state_topic"] = QString::fromUtf8(topics_.state());
        c["value_template"] = valueTemplate;
        c["expire_after"] = 3 * settings_.cycleSeconds;
        c["availability"] = programAvailability() + availability(topics_.module());
        c["availability_mode"] = "all";
        return {component, object, c};
    }

    // The module's own reachability: it must show "disconnected" rather than turn
    // unavailable with the module, so only the program's status makes it unavailable.
    Entity reachability() const {
        QJsonObject c = common("binary_sensor", "module", QStringLiteral("Module link"));
        c["state_topic"] = QString::fromUtf8(topics_.module());
        c["payload_on"] = "online";
        c["payload_off"] = "offline";
        c["device_class"] = "connectivity";
        c["entity_category"] = "diagnostic";
        c["availability"] = programAvailability();
        if (!connectionStatus_.isEmpty())
            c["availability_mode"] = "all";
        return {"binary_sensor", "module", c};
    }

    MqttMessage config(const Entity& e) const {
        return {topics_.discoveryConfig(e.component, e.object),
                QJsonDocument(e.config).toJson(QJsonDocument::Compact)};
    }
    MqttMessage removal(const char* component, const QByteArray& object) const {
        return {topics_.discoveryConfig(component, object), {}};
    }

private:
    // The entity id Home Assistant starts from is given whole, with its domain.
    QJsonObject common(const char* component, const QByteArray& object, const QString& name) const {
        const QString id = QString::fromUtf8(topics_.deviceId() + '_' + object);
        return QJsonObject{{"name", name},
                           {"unique_id", id},
                           {"default_entity_id", QString::fromLatin1(component) + u'.' + id},
                           {"device", device_}};
    }
    // The program's status, and the connection's where several modules share it: their
    // statuses stay online when the program dies, its last will goes to the connection's.
    QJsonArray programAvailability() const {
        QJsonArray list{availability(topics_.status())};
        if (!connectionStatus_.isEmpty())
            list.append(availability(connectionStatus_));
        return list;
    }
    static QJsonObject availability(const QByteArray& topic) {
        return QJsonObject{{"topic", QString::fromUtf8(topic)},
                           {"payload_available", "online"},
                           {"payload_not_available", "offline"}};
    }

    const MqttSettings& settings_;
    MqttTopics topics_;
    QByteArray connectionStatus_;
    QJsonObject device_;
};

// A boolean of the state as ON or OFF; null (no live cycle) renders None, unknown, where
// a plain truth test would read it as OFF.
QString onOffTemplate(const QString& value) {
    return QStringLiteral("{% if %1 is none %}None{% elif %1 %}ON{% else %}OFF{% endif %}")
        .arg(value);
}

void channelEntities(const DiscoveryBuilder& b, quint8 option, int i,
                     std::vector<MqttMessage>& out) {
    const ChannelKind kind = sensors::channelKind(option, i);
    const QByteArray ch = "ch" + QByteArray::number(i + 1);
    const QString key = QString::fromLatin1(ch);
    const QString name = QStringLiteral("Channel %1").arg(i + 1);

    const QByteArray temperature = ch + "_temperature";
    if (kind == ChannelKind::Pt100) {
        // A null value renders None: unknown.
        Entity e = b.fromState("sensor", temperature, name,
                               QStringLiteral("{{ value_json.%1.celsius }}").arg(key));
        e.config["device_class"] = "temperature";
        e.config["unit_of_measurement"] = QStringLiteral("\u00b0C");
        e.config["state_class"] = "measurement";
        out.push_back(b.config(e));
    } else {
        out.push_back(b.removal("sensor", temperature));
    }

    const QByteArray ptc = ch + "_ptc";
    if (kind == ChannelKind::Ptc) {
        // A code other than on or off renders None: unknown, not a guess.
        Entity e = b.fromState("binary_sensor", ptc, name + QStringLiteral(" PTC"),
                               QStringLiteral("{% if value_json.%1.ptc == 'on' %}ON"
                                              "{% elif value_json.%1.ptc == 'off' %}OFF"
                                              "{% else %}None{% endif %}")
                                   .arg(key));
        e.config["device_class"] = "heat";
        out.push_back(b.config(e));
    } else {
        out.push_back(b.removal("binary_sensor", ptc));
    }

    const QByteArray fault = ch + "_fault";
    if (kind != ChannelKind::Unused) {
        Entity e = b.fromState("binary_sensor", fault, name + QStringLiteral(" sensor fault"),
                               onOffTemplate(QStringLiteral("value_json.%1.fault").arg(key)));
        e.config["device_class"] = "problem";
        out.push_back(b.config(e));
    } else {
        out.push_back(b.removal("binary_sensor", fault));
    }
}

} // namespace

QString deviceName(const QString& alias, quint8 moduleIndex) {
    // An alias of blanks counts as none: "  " with index 3 gives "ZAV 3". Any other alias is
    // returned as it stands, outer spaces included.
    return alias.trimmed().isEmpty() ? QStringLiteral("ZAV %1").arg(moduleIndex) : alias;
}

std::vector<MqttMessage> discoveryMessages(const MqttSettings& settings, quint8 sensorOption,
                                           const QString& name,
                                           const QByteArray& connectionStatus) {
    const DiscoveryBuilder b(settings, name, connectionStatus);
    std::vector<MqttMessage> out;
    for (int i = 0; i < 3; ++i)
        channelEntities(b, sensorOption, i, out);
    out.push_back(
        b.config(b.fromState("binary_sensor", "warning_relay", QStringLiteral("Warning relay"),
                             onOffTemplate(QStringLiteral("value_json.warning_relay")))));
    out.push_back(
        b.config(b.fromState("binary_sensor", "alarm_relay", QStringLiteral("Alarm relay"),
                             onOffTemplate(QStringLiteral("value_json.alarm_relay")))));
    out.push_back(b.config(b.reachability()));
    return out;
}

} // namespace publish
