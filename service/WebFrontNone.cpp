#include "service/WebFront.h"

// A build without Qt HttpServer: [web] is logged as off, the fleet runs as ever.
struct WebFront::Parts {};

WebFront::WebFront(Fleet&) {}

WebFront::~WebFront() = default;

QString WebFront::start(const QString&) {
    return QStringLiteral("web console: this build has none");
}
