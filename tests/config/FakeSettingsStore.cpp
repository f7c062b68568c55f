/*
 * Keeps settings in three function-local statics that the fake GetSetting and SaveSetting share,
 * so a test can seed values, see what was touched and call reset between cases.
 */
#include "FakeSettingsStore.h"

#include "core/Settings.h"

namespace fakestore {

QMap<QString, QString>& values() {
    static QMap<QString, QString> store;
    return store;
}
QStringList& reads() {
    static QStringList list;
    return list;
}
QStringList& writes() {
    static QStringList list;
    return list;
}
void reset() {
    values().clear();
    reads().clear();
    writes().clear();
}

} // namespace fakestore

namespace settings {

QString GetSetting(const QString& section, const QString& key, const QString& defaultValue) {
    const QString path = section + u'/' + key;
    // Logged before the lookup, so a read of a missing key counts too.
    fakestore::reads() << path;
    return fakestore::values().value(path, defaultValue);
}

void SaveSetting(const QString& section, const QString& key, const QString& value) {
    const QString path = section + u'/' + key;
    fakestore::writes() << path + u'=' + value;
    fakestore::values()[path] = value;
}

} // namespace settings
