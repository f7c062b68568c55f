#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Stands in for the settings store (it defines the store's two functions of
// core/Settings.h, so core/SettingsStore.cpp is not linked; the key table's reader and
// writer run on it): values by "Section/Key", and every read and write in order.
namespace fakestore {

QMap<QString, QString>& values();
// "Section/Key" of every read, in order.
QStringList& reads();
// "Section/Key=value" of every write, in order.
QStringList& writes();
void reset();

} // namespace fakestore
