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
// because the one before has another header. A finished day may be compressed:
// the same name with ".gz" after it (history/DayFileGzip.h).
struct DayFile {
    QDate day;
    int part = 1;
    QString path;
    bool compressed = false;
};

QString dayFileName(quint8 moduleIndex, QDate day, int part = 1);

// Day and part of a file name of that module; nothing for any other name.
std::optional<DayFile> parseDayFileName(QStringView name, quint8 moduleIndex);

// A day file of any series in a folder many stores share: the series is the name's
// part before the date ("boiler_ZAV1" of "boiler_ZAV1_2026-12-20-2.csv").
struct SeriesFile {
    QString series;
    DayFile file;
};
std::optional<SeriesFile> parseSeriesFileName(QStringView name);

// The name of a series' day file, as parseSeriesFileName reads it back.
QString seriesFileName(const QString& series, QDate day, int part, bool compressed);

// The series of a store's files: its name prefix, "ZAV" and the module index.
QString seriesName(const QString& namePrefix, quint8 moduleIndex);

// The entries named as the module's day files in the folder, by day, then part,
// whatever they are (history/DayFileOpen.h takes only the plain files among them).
// Nothing else is listed. Of a day file there both plain and compressed (while it is
// being compressed) only the plain one is. With a name prefix, the files the store
// given it made (HistoryStore::setNamePrefix), and no others.
std::vector<DayFile> listDayFiles(const QString& folder, quint8 moduleIndex,
                                  const QString& namePrefix = {});

} // namespace history
