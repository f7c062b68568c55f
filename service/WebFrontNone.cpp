#include "service/WebFront.h"

// A build without Qt HttpServer: [web] is logged as off, the fleet runs as ever.
struct WebFront::Parts {};

WebFront::WebFront(Fleet&, Log) {}

WebFront::~WebFront() = default;

QString WebFront::start(const QString&, const WebAccess&) {
    return QStringLiteral("web console: this build has none");
}

void WebFront::reloadUsers() {}

QStringList WebFront::usersProblems(const QString&) {
    return {};
}

QString WebFront::tlsProblem(const QString&, const QString&, bool*) {
    return {};
}
