#pragma once

#include <QList>
#include <QString>

// Where each section and key of an INI file stands, for messages with line numbers:
// QSettings reads the values but forgets where they were.
struct IniScan {
    struct Key {
        QString name;
        int line = 0;
    };
    struct Section {
        QString name;
        int line = 0;
        QList<Key> keys;
    };
    QList<Section> sections;    // in file order; a name given twice appears twice
    QList<Key> keysOutside;     // before the first section
    QList<int> unreadableLines; // neither blank, comment, section nor key = value
    bool empty = true;          // nothing but blanks and comments

    static IniScan scan(const QByteArray& text);
};
