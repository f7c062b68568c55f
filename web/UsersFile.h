#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// The console's users: one "user:hash" a line, the hash as mkpasswd writes it. Only
// hashes libcrypt takes as current are kept; a legacy or unknown one is a problem.
namespace webauth {

struct UsersFile {
    struct Problem {
        int line = 0; // 0: the file as a whole
        QString text;
    };
    QHash<QString, QByteArray> hashes;
    QList<Problem> problems;
};

UsersFile parseUsers(const QByteArray& text);
// The file read and parsed; a file that cannot be read is a problem of line 0.
UsersFile readUsers(const QString& path);

// Whether `password` gives `hash`; compared in constant time.
bool passwordMatches(const QByteArray& hash, const QByteArray& password);

} // namespace webauth
