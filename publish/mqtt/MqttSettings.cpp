/*
 * Fills in a module's settings and checks them before a connection is tried. validate() gathers
 * readable errors from the small check functions above it, each of which appends to the same list;
 * an empty list means that the settings can be used, and MqttPublisher::start() gives up on any
 * entry. The password file's content is not looked at here, while the TLS files are opened or
 * tested on disk, so the result can change between calls.
 */
#include "publish/mqtt/MqttSettings.h"

#include "publish/mqtt/SecretFile.h"

#include <QFileInfo>
#include <QSysInfo>

namespace publish {

namespace {

bool hostCharactersOk(const QString& host) {
    // Names, IPv4 and IPv6 literals; anything else (blanks, slashes, a scheme) is a
    // typing error the resolver would only report as "not found".
    for (const QChar c : host) {
        // ASCII only. An IPv6 literal is written bare: ::1 passes, [::1] fails on its brackets.
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                        (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'_' ||
                        c == u':';
        if (!ok)
            return false;
    }
    return true;
}

bool hasControl(const QString& text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

// A topic others subscribe under: no wildcard, no empty level.
void checkTopicPath(const QString& what, const QString& topic, QStringList& errors) {
    // At most one error per topic: the first rule broken is reported and the rest are skipped.
    if (topic.isEmpty()) {
        errors << QStringLiteral("%1 is empty").arg(what);
        return;
    }
    if (topic.contains(u'+') || topic.contains(u'#'))
        errors << QStringLiteral("%1 \"%2\" must not contain '+' or '#'").arg(what, topic);
    else if (topic.startsWith(u'/') || topic.endsWith(u'/') || topic.contains(QLatin1String("//")))
        errors << QStringLiteral("%1 \"%2\" has an empty level").arg(what, topic);
    else if (hasControl(topic))
        errors << QStringLiteral("%1 contains a control character").arg(what);
}

void checkReadable(const QString& what, const QString& path, QStringList& errors) {
    const QFileInfo info(path);
    // A directory is refused as well, even when it can be read.
    if (!info.isFile() || !info.isReadable())
        errors << QStringLiteral("%1 \"%2\" cannot be read").arg(what, path);
}

void checkTls(const MqttSettings& s, QStringList& errors) {
    if (s.caFile.isEmpty())
        errors << QStringLiteral("TLS needs a CA file");
    else
        checkReadable(QStringLiteral("CA file"), s.caFile, errors);
    // True when exactly one of the two is given; both or neither is fine.
    if (s.certFile.isEmpty() != s.keyFile.isEmpty()) {
        errors << QStringLiteral("A client certificate needs its key file, and a key file "
                                 "its certificate");
        return;
    }
    if (!s.certFile.isEmpty()) {
        checkReadable(QStringLiteral("Client certificate"), s.certFile, errors);
        // The key goes through the secret file check rather than plain readability; only the
        // problem is used here, the content is dropped.
        const SecretFileRead key = readSecretFile(s.keyFile, SecretKind::Key, 0);
        if (!key.problem.isEmpty())
            errors << QStringLiteral("Key file \"%1\" %2").arg(s.keyFile, key.problem);
    }
}

} // namespace

MqttSettings MqttSettings::forModule(quint8 index) {
    MqttSettings s;
    s.moduleIndex = index;
    s.node = QStringLiteral("zav%1").arg(index);
    return s;
}

QStringList MqttSettings::validate() const {
    // Collected rather than stopped at the first, so a user sees all that is wrong in one go.
    QStringList errors;
    if (host.isEmpty())
        errors << QStringLiteral("Broker host is empty");
    else if (!hostCharactersOk(host))
        errors << QStringLiteral("Broker host \"%1\" is not a host name or address").arg(host);
    if (port < 1 || port > 65535)
        errors << QStringLiteral("Broker port %1 is outside 1-65535").arg(port);
    if (hasControl(clientId))
        errors << QStringLiteral("Client id contains a control character");
    // MQTT 3.1.1 does not allow a password without a user name.
    if (!passwordFile.isEmpty() && userName.isEmpty())
        errors << QStringLiteral("A password file needs a user name");
    if (tls)
        checkTls(*this, errors);

    checkTopicPath(QStringLiteral("Base topic"), baseTopic, errors);
    // The node is a single topic level, so unlike the base topic it may not contain a slash.
    if (node.isEmpty())
        errors << QStringLiteral("Node topic is empty");
    else if (node.contains(u'+') || node.contains(u'#') || node.contains(u'/'))
        errors << QStringLiteral("Node topic \"%1\" must not contain '+', '#' or '/'").arg(node);
    else if (hasControl(node))
        errors << QStringLiteral("Node topic contains a control character");
    // With discovery off the prefix is not checked, so a bad one does not keep the program from
    // connecting.
    if (discovery)
        checkTopicPath(QStringLiteral("Discovery prefix"), discoveryPrefix, errors);

    if (cycleSeconds < 1 || cycleSeconds > 3600)
        errors << QStringLiteral("Cycle time %1 s is outside 1-3600 s").arg(cycleSeconds);
    if (keepAliveSeconds < 5 || keepAliveSeconds > 3600)
        errors << QStringLiteral("Keep-alive %1 s is outside 5-3600 s").arg(keepAliveSeconds);
    return errors;
}

// Node zav3 on a machine called desk gives zav-zav3-desk. Two programs with the same node on one
// machine get the same id, and a broker then closes the older connection; a client id in the
// settings keeps them apart.
QString MqttSettings::effectiveClientId() const {
    if (!clientId.isEmpty())
        return clientId;
    // Stable across starts (brokers' access lists name it) and apart between machines,
    // so two desktops watching the same module do not throw each other off.
    return QStringLiteral("zav-%1-%2").arg(node, QSysInfo::machineHostName());
}

} // namespace publish
