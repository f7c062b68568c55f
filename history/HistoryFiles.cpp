/*
 * Makes the names of day files, reads them back, and lists a module's day files in a folder. Day,
 * part and compression come from the name alone; no file is opened here. parseDayFileName holds
 * the rules, and both parseSeriesFileName and listDayFiles take off what stands before "ZAV" and
 * leave the rest to it. Makers and parsers must change together, or files already written drop out
 * of the listing.
 */
#include "history/HistoryFiles.h"

#include <QDir>
#include <algorithm>
#include <tuple>

namespace history {

QString dayFileName(quint8 moduleIndex, QDate day, int part) {
    QString name = QStringLiteral("ZAV%1_%2").arg(moduleIndex).arg(day.toString(Qt::ISODate));
    // Part 1 gets no suffix; the parser gives it back through DayFile's default of 1.
    if (part > 1)
        name += u'-' + QString::number(part);
    return name + QStringLiteral(".csv");
}

namespace {
bool allDigits(QStringView text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}
} // namespace

std::optional<DayFile> parseDayFileName(QStringView name, quint8 moduleIndex) {
    const QString prefix = QStringLiteral("ZAV%1_").arg(moduleIndex);
    const bool compressed = name.endsWith(u".csv.gz");
    if (compressed)
        name.chop(3);
    if (!name.startsWith(prefix) || !name.endsWith(u".csv"))
        return std::nullopt;
    // The length cannot be negative: the prefix ends in an underscore and ".csv" holds none, so
    // the two matches cannot overlap.
    const QStringView rest = name.sliced(prefix.size(), name.size() - prefix.size() - 4);
    if (rest.size() < 10)
        return std::nullopt;
    const QStringView date = rest.first(10);
    // Tested character by character, since toInt alone would also take a sign, as in "+026".
    if (!allDigits(date.sliced(0, 4)) || date[4] != u'-' || !allDigits(date.sliced(5, 2)) ||
        date[7] != u'-' || !allDigits(date.sliced(8, 2)))
        return std::nullopt;
    DayFile file;
    file.compressed = compressed;
    file.day =
        QDate(date.sliced(0, 4).toInt(), date.sliced(5, 2).toInt(), date.sliced(8, 2).toInt());
    // Digits in the right places may still be no date, such as 2026-02-30.
    if (!file.day.isValid())
        return std::nullopt;
    if (rest.size() > 10) {
        const QStringView part = rest.sliced(10);
        // "-2" and up, no leading zero: exactly the names the store makes.
        if (part.size() < 2 || part[0] != u'-' || part[1] == u'0' || part.size() > 5 ||
            !allDigits(part.sliced(1)) || part.sliced(1).toInt() < 2)
            return std::nullopt;
        file.part = part.sliced(1).toInt();
    }
    return file;
}

std::optional<SeriesFile> parseSeriesFileName(QStringView name) {
    // The date part holds no underscore, so the last one ends the series:
    // "boiler_ZAV12_2026-12-20-2.csv" is cut at 12, the digit walk stops at 10, and "ZAV" is found
    // at 7, where the name handed to parseDayFileName starts.
    const qsizetype cut = name.endsWith(u".csv.gz") ? name.first(name.size() - 3).lastIndexOf(u'_')
                                                    : name.lastIndexOf(u'_');
    if (cut < 0)
        return std::nullopt;
    const QStringView series = name.first(cut);
    qsizetype digits = series.size();
    while (digits > 0 && series[digits - 1] >= u'0' && series[digits - 1] <= u'9')
        --digits;
    // No digits at the end means no index; fewer than three characters before them would put the
    // slice below zero.
    if (digits == series.size() || digits < 3 || series.sliced(digits - 3, 3) != u"ZAV")
        return std::nullopt;
    bool ok = false;
    // Digits too many for an int clear ok, and the range is tested before the cast to quint8,
    // which would turn 257 into 1.
    const int index = series.sliced(digits).toInt(&ok);
    if (!ok || index > 255)
        return std::nullopt;
    // The store's own rules for the rest, leading zeros of the index refused with them.
    auto file = parseDayFileName(name.sliced(digits - 3), quint8(index));
    if (!file)
        return std::nullopt;
    return SeriesFile{series.toString(), *file};
}

QString seriesFileName(const QString& series, QDate day, int part, bool compressed) {
    QString name = series + u'_' + day.toString(Qt::ISODate);
    if (part > 1)
        name += u'-' + QString::number(part);
    name += QStringLiteral(".csv");
    if (compressed)
        name += QStringLiteral(".gz");
    return name;
}

QString seriesName(const QString& namePrefix, quint8 moduleIndex) {
    return namePrefix + QStringLiteral("ZAV") + QString::number(moduleIndex);
}

std::vector<DayFile> listDayFiles(const QString& folder, quint8 moduleIndex,
                                  const QString& namePrefix) {
    std::vector<DayFile> files;
    const QDir dir(folder);
    // Whatever the entry is: opening takes plain files only and says what it left.
    const QStringList names =
        dir.entryList({QStringLiteral("*ZAV*.csv"), QStringLiteral("*ZAV*.csv.gz")},
                      QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        // Must come before the slice below, which needs a name at least as long as the prefix.
        // With an empty prefix, "boiler_ZAV1_..." passes here and is refused by the parser.
        if (!name.startsWith(namePrefix))
            continue;
        if (auto file =
                parseDayFileName(QStringView(name).sliced(namePrefix.size()), moduleIndex)) {
            file->path = dir.filePath(name);
            files.push_back(*file);
        }
    }
    // The plain one of a pair first, and alone.
    const auto order = [](const DayFile& f) { return std::tuple(f.day, f.part, f.compressed); };
    std::sort(files.begin(), files.end(),
              [&order](const DayFile& a, const DayFile& b) { return order(a) < order(b); });
    const auto twin = [](const DayFile& a, const DayFile& b) {
        return a.day == b.day && a.part == b.part;
    };
    // std::unique keeps the first of equal neighbours, so it relies on the sort above.
    files.erase(std::unique(files.begin(), files.end(), twin), files.end());
    return files;
}

} // namespace history
