/*
 * Turns the stored texts of one settings section into typed publisher settings and back, and cuts
 * from them what each of the three adapters is started with. Reading begins with the module's
 * defaults and lays the usable stored texts over them, so a missing or unreadable key affects no
 * more than its own field. The store is reached through a lookup function, which keeps the parsing
 * free of QSettings. Writing puts the fields back under the keys they are read from; the module
 * number comes from the caller and is not stored.
 */
#include "publish/IntegrationSettings.h"

#include "core/SettingsNumber.h"

#include <QSettings>

namespace publish {

namespace {

QString section() {
    return QString::fromLatin1(IntegrationSection);
}

QString flagText(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Overlays stored texts on fields that already hold their defaults, so the defaults must be in
// place before the first call. It keeps references to both functions and must not outlive them.
class Reader {
public:
    Reader(const IntegrationSettings::Lookup& stored, const IntegrationSettings::LogLine& log)
        : stored_(stored), log_(log) {}

    // Takes the text as it stands, blanks and emptiness included; an absent key leaves the field
    // alone.
    void text(const char* key, QString& field) const {
        if (const auto t = stored_(QLatin1String(key)))
            field = *t;
    }

    void flag(const char* key, bool& field) const {
        const auto t = stored_(QLatin1String(key));
        if (!t)
            return;
        // Compared without trimming, unlike numbers. With "yes" stored for MqttTls the field stays
        // false and the log says: Integration: MqttTls "yes" invalid, 0 used.
        if (*t == u"0" || *t == u"1")
            field = *t == u"1";
        else
            invalid(key, *t, flagText(field));
    }

    void number(const char* key, int& field, int lowest, int highest) const {
        const auto t = stored_(QLatin1String(key));
        if (!t)
            return;
        // The field still holds its default when the text is refused, so the log line names the
        // value really in use. It shows the stored text untrimmed.
        if (const auto v = settings::wholeNumber(t->trimmed(), lowest, highest))
            field = *v;
        else
            invalid(key, *t, QString::number(field));
    }

private:
    // One arg call with three texts fills all places in a single pass, so a stored text that
    // itself contains "%3" is logged unchanged. An empty log function means no line.
    void invalid(const char* key, const QString& stored, const QString& used) const {
        if (log_)
            log_(QStringLiteral("Integration: %1 \"%2\" invalid, %3 used")
                     .arg(QLatin1String(key), stored, used));
    }

    const IntegrationSettings::Lookup& stored_;
    const IntegrationSettings::LogLine& log_;
};

} // namespace

IntegrationSettings IntegrationSettings::defaults(quint8 moduleIndex) {
    IntegrationSettings s;
    s.moduleIndex = moduleIndex;
    s.mqttNode = MqttSettings::forModule(moduleIndex).node;
    return s;
}

// The keys here must match those in toStored letter for letter, or a saved field comes back as its
// default.
IntegrationSettings IntegrationSettings::fromStored(quint8 moduleIndex, const Lookup& stored,
                                                    const LogLine& log) {
    IntegrationSettings s = defaults(moduleIndex);
    const Reader r(stored, log);
    r.flag("MqttEnabled", s.mqttEnabled);
    r.text("MqttHost", s.mqttHost);
    r.number("MqttPort", s.mqttPort, 1, 65535);
    r.text("MqttBase", s.mqttBase);
    r.text("MqttNode", s.mqttNode);
    r.text("MqttClientId", s.mqttClientId);
    r.flag("MqttDiscovery", s.mqttDiscovery);
    r.text("MqttDiscoveryPrefix", s.mqttDiscoveryPrefix);
    r.text("MqttUser", s.mqttUser);
    r.text("MqttPasswordFile", s.mqttPasswordFile);
    r.flag("MqttTls", s.mqttTls);
    r.text("MqttCaFile", s.mqttCaFile);
    r.text("MqttCertFile", s.mqttCertFile);
    r.text("MqttKeyFile", s.mqttKeyFile);
    r.flag("MetricsEnabled", s.metricsEnabled);
    r.text("MetricsListen", s.metricsListen);
    r.flag("ModbusEnabled", s.modbusEnabled);
    r.text("ModbusListen", s.modbusListen);
    r.number("ModbusUnit", s.modbusUnit, ModbusSettings::LowestUnit, ModbusSettings::HighestUnit);
    r.number("ModbusIdleSeconds", s.modbusIdleSeconds, ModbusSettings::LowestIdleSeconds,
             ModbusSettings::HighestIdleSeconds);
    QString allow;
    r.text("ModbusAllow", allow);
    s.modbusAllow.clear();
    for (const QString& client : allow.split(u',', Qt::SkipEmptyParts))
        if (const QString c = client.trimmed(); !c.isEmpty())
            s.modbusAllow << c;
    return s;
}

// Also the basis on which PublisherSet decides whether an adapter must restart: a new field left
// out here would be neither saved nor noticed as a change.
QMap<QString, QString> IntegrationSettings::toStored() const {
    return {
        {QStringLiteral("MqttEnabled"), flagText(mqttEnabled)},
        {QStringLiteral("MqttHost"), mqttHost},
        {QStringLiteral("MqttPort"), QString::number(mqttPort)},
        {QStringLiteral("MqttBase"), mqttBase},
        {QStringLiteral("MqttNode"), mqttNode},
        {QStringLiteral("MqttClientId"), mqttClientId},
        {QStringLiteral("MqttDiscovery"), flagText(mqttDiscovery)},
        {QStringLiteral("MqttDiscoveryPrefix"), mqttDiscoveryPrefix},
        {QStringLiteral("MqttUser"), mqttUser},
        {QStringLiteral("MqttPasswordFile"), mqttPasswordFile},
        {QStringLiteral("MqttTls"), flagText(mqttTls)},
        {QStringLiteral("MqttCaFile"), mqttCaFile},
        {QStringLiteral("MqttCertFile"), mqttCertFile},
        {QStringLiteral("MqttKeyFile"), mqttKeyFile},
        {QStringLiteral("MetricsEnabled"), flagText(metricsEnabled)},
        {QStringLiteral("MetricsListen"), metricsListen},
        {QStringLiteral("ModbusEnabled"), flagText(modbusEnabled)},
        {QStringLiteral("ModbusListen"), modbusListen},
        {QStringLiteral("ModbusUnit"), QString::number(modbusUnit)},
        {QStringLiteral("ModbusAllow"), modbusAllow.join(u',')},
        {QStringLiteral("ModbusIdleSeconds"), QString::number(modbusIdleSeconds)},
    };
}

IntegrationSettings IntegrationSettings::read(quint8 moduleIndex, const LogLine& log) {
    // A stored empty text stays empty (a cleared field), an absent key takes its default:
    // GetSetting cannot tell the two apart, so the store is asked whether the key is there.
    const QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ZAV"),
                          QStringLiteral("ZAV"));
    // The lambda borrows the local store, which works because fromStored does all its lookups
    // before it returns.
    return fromStored(
        moduleIndex,
        [&store](const QString& key) -> std::optional<QString> {
            const QString path = section() + u'/' + key;
            if (!store.contains(path))
                return std::nullopt;
            return store.value(path).toString();
        },
        log);
}

// Writes defaults too, so after the first write no key is absent, and a text that was refused on
// reading is replaced by the value used instead.
void IntegrationSettings::write() const {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ZAV"),
                    QStringLiteral("ZAV"));
    store.beginGroup(section());
    const QMap<QString, QString> stored = toStored();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        store.setValue(it.key(), it.value());
    store.endGroup();
    store.sync();
}

// Starts from the module's own MQTT settings, so whatever is not overwritten below keeps the value
// forModule gave it. The mqttEnabled switch is not passed on: the caller checks it before starting
// the adapter.
MqttSettings IntegrationSettings::mqtt(int cycleSeconds) const {
    MqttSettings s = MqttSettings::forModule(moduleIndex);
    s.host = mqttHost;
    s.port = mqttPort;
    s.baseTopic = mqttBase;
    s.node = mqttNode;
    s.clientId = mqttClientId;
    s.discovery = mqttDiscovery;
    s.discoveryPrefix = mqttDiscoveryPrefix;
    s.userName = mqttUser;
    s.passwordFile = mqttPasswordFile;
    s.tls = mqttTls;
    s.caFile = mqttCaFile;
    s.certFile = mqttCertFile;
    s.keyFile = mqttKeyFile;
    s.cycleSeconds = cycleSeconds;
    return s;
}

MetricsSettings IntegrationSettings::metrics() const {
    MetricsSettings s;
    s.listen = metricsListen;
    return s;
}

ModbusSettings IntegrationSettings::modbus() const {
    ModbusSettings s;
    s.listen = modbusListen;
    s.unit = modbusUnit;
    s.allow = modbusAllow;
    s.idleSeconds = modbusIdleSeconds;
    return s;
}

} // namespace publish
