#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

namespace history {

// Deletes the module's day files of days more than keepDays before today (with 90,
// today's file and those of the 90 days before stay); 0 keeps everything. Only names
// the store itself makes (after namePrefix, when it has one), plain or compressed,
// are touched. Returns how
// many files went.
int pruneDayFiles(const QString& folder, quint8 moduleIndex, QDate today, int keepDays,
                  const QString& namePrefix = {});
// How many files pruneDayFiles would delete, deleting none: asked before a shorter
// retention is saved.
int countExpiredDayFiles(const QString& folder, quint8 moduleIndex, QDate today, int keepDays,
                         const QString& namePrefix = {});

} // namespace history
