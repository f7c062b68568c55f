#pragma once

#include <QString>
#include <QTimeZone>
#include <QtGlobal>

// What a saved picture of the trend tells of itself, so it still says whose it is and
// when once it has been mailed on: a title line in the picture and the file's name.
namespace trendimage {

struct Subject {
    QString alias;
    quint8 moduleIndex = 1;
    QString address;
    qint64 fromMs = 0;
    qint64 toMs = 0;
    QTimeZone zone;
};

// "Prüfstand - ZAV1 127.0.0.63 - Sat 02.01.2027 18:00 to Sun 03.01.2027 18:00"
QString title(const Subject& subject);
// "ZAV1_Prüfstand_2027-01-02_1800_2027-01-03_1800.png": characters a file system may
// refuse become '_'.
QString fileName(const Subject& subject);
// Beside the history folder, where the exports go, not the home folder.
QString defaultFolder(const QString& historyFolder);

} // namespace trendimage
