#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// An INI file read once: sections, keys and their literal values, each with its line.
// A value is the text after '=', trimmed; ';' and '#' start a comment only at the start
// of a line; a backslash or a quote is a character like any other.
struct IniFile {
    struct Key {
        QString name;
        QString value;
        int line = 0;
    };
    struct Section {
        QString name;
        int line = 0;
        QList<Key> keys;
    };
    // A line the file cannot be taken with, and why.
    struct Fault {
        int line = 0;
        QString text;
        bool warning = false; // taken all the same
    };
    QList<Section> sections; // in file order; a name given twice appears twice
    QList<Key> keysOutside;  // before the first section
    QList<Fault> faults;     // in line order
    bool empty = true;       // nothing but blanks and comments

    static IniFile parse(const QByteArray& text);
};
