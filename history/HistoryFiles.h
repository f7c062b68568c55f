#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace history {

// A day file of one module: "ZAV<module index>_<YYYY-MM-DD>.csv", the local date of
// its rows; "..._<YYYY-MM-DD>-2.csv", "-3" ... for the files of the same day begun
// because the one before has another header.
struct DayFile {
    QDate day;
    int part = 1;
    QString path;
};

QString dayFileName(quint8 moduleIndex, QDate day, int part = 1);

// Day and part of a file name of that module; nothing for any other name.
std::optional<DayFile> parseDayFileName(QStringView name, quint8 moduleIndex);

// The module's day files in the folder, by day, then part. Nothing else is listed.
std::vector<DayFile> listDayFiles(const QString& folder, quint8 moduleIndex);

} // namespace history
