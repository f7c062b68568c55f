/*
 * Runs the web console over the fleet and checks the files it needs. start() sets up TLS, users
 * and public reading before it listens, so the first request already meets them. reloadUsers()
 * works on the path start() stored and does nothing before that. The static checks use the same
 * loaders but only return text, leaving a running console alone.
 */
#include "service/WebFront.h"

#include "service/ServiceConfig.h"
#include "service/WebFleet.h"
#include "web/TlsFiles.h"
#include "web/UsersFile.h"
#include "web/WebConsole.h"

// The view stands before the console, which is built on it: members are built in this order and
// destroyed in reverse.
struct WebFront::Parts {
    Parts(Fleet& fleet, Log log) : view(fleet), console(view), log(std::move(log)) {}
    WebFleet view;
    WebConsole console;
    Log log;
    QString usersFile;
};

WebFront::WebFront(Fleet& fleet, Log log) : parts_(std::make_unique<Parts>(fleet, std::move(log))) {
    QObject::connect(&parts_->console, &WebConsole::logLine, &parts_->console,
                     [this](const QString& line, weblog::Level level) {
                         parts_->log(level == weblog::Level::Warning ? Journal::Priority::Warning
                                                                     : Journal::Priority::Info,
                                     line);
                     });
}

WebFront::~WebFront() = default;

QString WebFront::start(const QString& listen, const WebAccess& access) {
    // A certificate pair that does not load ends the start here, so the console does not come up
    // without the TLS it was configured for.
    if (!access.tlsCert.isEmpty()) {
        TlsProblem problem;
        const auto tls = loadTls(access.tlsCert, access.tlsKey, &problem);
        if (!tls)
            return QStringLiteral("web console: ") + problem.text;
        parts_->console.setTls(*tls);
    }
    parts_->usersFile = access.usersFile;
    reloadUsers();
    parts_->console.setPublicRead(access.publicRead);
    return parts_->console.start(listen) ? QString() : parts_->console.error();
}

void WebFront::reloadUsers() {
    if (parts_->usersFile.isEmpty())
        return;
    const webauth::UsersFile users = webauth::readUsers(parts_->usersFile);
    // The check refused these before; a file changed since loses only its bad lines.
    for (const auto& p : users.problems)
        parts_->log(Journal::Priority::Info, QStringLiteral("web console: %1:%2: %3 (skipped)")
                                                 .arg(parts_->usersFile)
                                                 .arg(p.line)
                                                 .arg(p.text));
    parts_->console.setUsers(users.hashes);
}

QStringList WebFront::usersProblems(const QString& path) {
    QStringList out;
    for (const auto& p : webauth::readUsers(path).problems)
        out << (p.line > 0
                    ? QStringLiteral("users_file %1: line %2: %3").arg(path).arg(p.line).arg(p.text)
                    : QStringLiteral("users_file: ") + p.text);
    return out;
}

QString WebFront::tlsProblem(const QString& certPath, const QString& keyPath, bool* aboutKey) {
    TlsProblem problem;
    // When the pair loads, *aboutKey is left as the caller set it.
    if (loadTls(certPath, keyPath, &problem))
        return {};
    *aboutKey = problem.aboutKey;
    return problem.text;
}
