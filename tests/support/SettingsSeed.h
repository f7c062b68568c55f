#pragma once

#include <QMap>
#include <QSettings>
#include <QString>

// A settings store as a test wants it, "Section/Key" -> the text stored.
using StoredSettings = QMap<QString, QString>;

// What most tests start from: settings stored before ("New" 1) and the module at a
// loopback address of the test's own.
inline StoredSettings storedModule(const QString& address, const QString& alias) {
    return {{QStringLiteral("Settings/New"), QStringLiteral("1")},
            {QStringLiteral("ZAV1/IP"), address},
            {QStringLiteral("ZAV1/Alias"), alias}};
}

namespace seed_detail {
inline bool fill(QSettings& store, const StoredSettings& values) {
    store.clear();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        store.setValue(it.key(), it.value());
    store.sync();
    return store.status() == QSettings::NoError;
}
} // namespace seed_detail

// Replaces the store in this file with exactly these values.
inline bool seedSettingsFile(const QString& file, const StoredSettings& values) {
    QSettings store(file, QSettings::IniFormat);
    return seed_detail::fill(store, values);
}

// Replaces the test process's own store (under its XDG_CONFIG_HOME), the one the
// program's reader opens, with exactly these values.
inline bool seedSettings(const StoredSettings& values) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ZAV"),
                    QStringLiteral("ZAV"));
    return seed_detail::fill(store, values);
}
