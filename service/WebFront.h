#pragma once

#include "service/Journal.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class Fleet;
struct WebAccess;

// zavd's web console over the running fleet, where the build has one.
class WebFront {
public:
    using Log = std::function<void(Journal::Priority priority, const QString& line)>;
    WebFront(Fleet& fleet, Log log);
    ~WebFront();
    WebFront(const WebFront&) = delete;
    WebFront& operator=(const WebFront&) = delete;

    // Listens on "host:port"; empty when it does, else why it stays off.
    QString start(const QString& listen, const WebAccess& access);
    // The users file read again, as at a reload.
    void reloadUsers();

    // What the configuration check says of the files [web] names, one text each;
    // the users file's own line numbers in the texts.
    static QStringList usersProblems(const QString& path);
    // Empty when the pair loads; `aboutKey` tells which key's line it is about.
    static QString tlsProblem(const QString& certPath, const QString& keyPath, bool* aboutKey);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
