/*
 * Builds the topic prefixes and the device id of one module once, as UTF-8, so that later calls
 * only append to them.
 */
#include "publish/mqtt/MqttTopics.h"

#include "publish/mqtt/MqttSettings.h"

namespace publish {

namespace {

// Discovery ids take letters, digits, '_' and '-' only.
QByteArray idText(const QString& text) {
    QByteArray id = text.toUtf8();
    // This walks bytes, not characters: a letter outside ASCII gives one underscore for each of
    // its UTF-8 bytes, so "ü" becomes "__".
    for (char& c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok)
            c = '_';
    }
    return id;
}

} // namespace

MqttTopics::MqttTopics(const MqttSettings& settings)
    : root_((settings.baseTopic + u'/' + settings.node + u'/').toUtf8()),
      prefix_(settings.discoveryPrefix.toUtf8()),
      deviceId_(idText(settings.baseTopic + u'_' + settings.node)) {}

QByteArray MqttTopics::discoveryConfig(const char* component, const QByteArray& object) const {
    return prefix_ + '/' + component + '/' + deviceId_ + '/' + object + "/config";
}

} // namespace publish
