// The settings store itself, apart from the key table: tests that keep the store in
// memory define these two functions instead, and the table's reader and writer run
// on theirs.
#include "core/Settings.h"

#include <QSettings>

namespace settings {
namespace {
QSettings store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ZAV"),
                     QStringLiteral("ZAV"));
}
QString path(const QString& section, const QString& key) {
    return section + u'/' + key;
}
} // namespace

QString GetSetting(const QString& section, const QString& key, const QString& defaultValue) {
    return store().value(path(section, key), defaultValue).toString();
}

void SaveSetting(const QString& section, const QString& key, const QString& value) {
    QSettings s = store();
    s.setValue(path(section, key), value);
    s.sync();
}

} // namespace settings
