#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Stands in for the settings store (it defines the functions of app/Settings.h, so the
// real store is not linked): values by "Section/Key", and every read and write in order.
namespace fakestore {

QMap<QString, QString>& values();
// "Section/Key" of every read, in order.
QStringList& reads();
// "Section/Key=value" of every write, in order.
QStringList& writes();
void reset();

} // namespace fakestore
