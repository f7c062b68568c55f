#pragma once

#include <QByteArray>
#include <QString>

namespace publish {

// One JSON object written field by field, so numbers keep the digits they were given
// ("21.50", not the shortest form a JSON library would choose).
class JsonText {
public:
    JsonText& text(const char* key, const QString& value);
    JsonText& number(const char* key, qint64 value);
    JsonText& number(const char* key, quint64 value);
    JsonText& boolean(const char* key, bool value);
    JsonText& raw(const char* key, const QByteArray& json); // a number or a nested object

    QByteArray close() const { return body_ + '}'; }

private:
    void key(const char* key);
    QByteArray body_ = "{";
};

} // namespace publish
