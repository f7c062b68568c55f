/*
 * Appends each field to one growing buffer as its key, then its value; the closing brace is added
 * only to the copy that is handed out.
 */
#include "publish/mqtt/JsonText.h"

namespace publish {

namespace {

QByteArray quoted(const QString& text) {
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\u00";
            out += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    return out + '"';
}

} // namespace

void JsonText::key(const char* key) {
    // The buffer starts as the opening brace alone, so a size of 1 means no field yet and no
    // comma.
    if (body_.size() > 1)
        body_ += ',';
    body_ += '"';
    body_ += key;
    body_ += "\":";
}

JsonText& JsonText::text(const char* k, const QString& value) {
    key(k);
    body_ += quoted(value);
    return *this;
}

JsonText& JsonText::number(const char* k, qint64 value) {
    key(k);
    body_ += QByteArray::number(value);
    return *this;
}

JsonText& JsonText::number(const char* k, quint64 value) {
    key(k);
    body_ += QByteArray::number(value);
    return *this;
}

JsonText& JsonText::boolean(const char* k, bool value) {
    key(k);
    body_ += value ? "true" : "false";
    return *this;
}

JsonText& JsonText::raw(const char* k, const QByteArray& json) {
    key(k);
    body_ += json;
    return *this;
}

} // namespace publish
