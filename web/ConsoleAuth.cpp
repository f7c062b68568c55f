/*
 * Answers the login, logout and session requests and decides whether a POST, a read or a live
 * stream may go on. Login passes the throttle, then the body check, then the password check, and
 * only then opens a session, whose token goes out in a cookie and whose CSRF token goes out in the
 * JSON body. Later requests bring the cookie back; the checks look its token up in the same
 * session store, and a POST must also repeat the CSRF token in a header. Sessions and throttle
 * share one clock, and a timer ends expired sessions while there are any.
 */
#include "web/ConsoleAuth.h"

#include "core/LogText.h"
#include "web/UsersFile.h"

#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using Status = QHttpServerResponder::StatusCode;

QHttpServerResponse reply(const QJsonObject& o, Status status = Status::Ok) {
    return QHttpServerResponse("application/json", QJsonDocument(o).toJson(QJsonDocument::Compact),
                               status);
}

QHttpServerResponse refusal(const QString& text, Status status) {
    return reply({{QStringLiteral("error"), text}}, status);
}

// Gives the first header whose name matches in any case, as HTTP header names ignore case. A
// missing header and an empty one both come back as an empty array, so callers can't tell them
// apart.
QByteArray headerOf(const QHttpServerRequest& request, QByteArrayView name) {
    for (const auto& [key, value] : request.headers())
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// "Cookie: a=1; zav_session=..." -> the named cookie's value.
QByteArray cookieValue(const QByteArray& header, QByteArrayView name) {
    for (const QByteArray& part : header.split(';')) {
        const QByteArray item = part.trimmed();
        const qsizetype eq = item.indexOf('=');
        // Requiring eq > 0 skips parts with no "=" or no name, and keeps first(eq) from getting
        // -1. The cut is at the first "=", so for "x=a=b" the value is "a=b".
        if (eq > 0 && QByteArrayView(item).first(eq) == name)
            return item.mid(eq + 1);
    }
    return {};
}

// Compares without stopping at the first difference: the XOR of each byte pair is gathered in
// differ, so the time taken doesn't tell how many leading bytes were right. Only a difference in
// length returns early.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char differ = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

// Checked for a user who does not exist, so the answer takes as long as for one who does.
const QByteArray& standInHash() {
    static const QByteArray hash = QByteArrayLiteral(
        "$y$j9T$JXSVgeNO337sRYCuzYbVY.$QU835F420UAWQDuLw7sHGwftVLKHRxCpx5IP3SOHYp7");
    return hash;
}

} // namespace

ConsoleAuth::ConsoleAuth(QObject* parent) : QObject(parent) {
    started_.start();
    // Reads started_ through this, so the timer is started first. setClock() replaces the
    // function, and sessions and throttle then both follow the new one, as they get their time
    // from now().
    clock_ = [this] { return started_.elapsed(); };
    sessions_.onEnded([this](const QByteArray& token) { emit sessionEnded(token); });
    sweep_.setInterval(SweepMs);
    connect(&sweep_, &QTimer::timeout, this, [this] {
        // Each dropped session is reported through the onEnded hook above, which is how a stream
        // hears of it. With none left the timer stops itself; login() starts it again, so an idle
        // console has no wake-ups.
        sessions_.dropExpired(now());
        if (sessions_.size() == 0)
            sweep_.stop();
    });
}

// Both paths run one password check. For an unknown user the result is thrown away and the answer
// is false whatever the password was; without that check, a quick refusal would show which names
// exist.
bool ConsoleAuth::verify(const QString& user, const QByteArray& password) const {
    const auto it = users_.find(user);
    if (it == users_.end()) {
        (void)webauth::passwordMatches(standInHash(), password);
        return false;
    }
    return webauth::passwordMatches(*it, password);
}

// Builds the Set-Cookie value: cookie("abc", false) gives "zav_session=abc; HttpOnly;
// SameSite=Strict; Path=/". Clearing sends the same name and path with Max-Age=0, since a browser
// replaces a cookie only when those match.
QByteArray ConsoleAuth::cookie(const QByteArray& value, bool clear) const {
    QByteArray c = QByteArray(Cookie) + '=' + value + "; HttpOnly; SameSite=Strict; Path=/";
    if (clear)
        c += "; Max-Age=0";
    if (secureCookie_)
        c += "; Secure";
    return c;
}

// Null when the cookie is absent or empty, or when its token finds no session at this time. The
// session stays owned by sessions_; callers here read it at once and don't keep the pointer.
const Sessions::Session* ConsoleAuth::sessionOf(const QByteArray& cookieHeader) {
    const QByteArray token = cookieValue(cookieHeader, Cookie);
    return token.isEmpty() ? nullptr : sessions_.find(token, now());
}

QHttpServerResponse ConsoleAuth::login(const QHttpServerRequest& request) {
    const QString peer = request.remoteAddress().toString();
    // A peer that has to wait is turned away before its body is even parsed, and Retry-After tells
    // it how many seconds are left.
    if (const int wait = throttle_.retryAfterSeconds(peer, now()); wait > 0) {
        QHttpServerResponse r = refusal(QStringLiteral("too many failed logins, try again later"),
                                        Status::TooManyRequests);
        r.setHeader("Retry-After", QByteArray::number(wait));
        return r;
    }
    QJsonParseError parsed{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body(), &parsed);
    const QJsonObject body = doc.object();
    if (parsed.error != QJsonParseError::NoError || !doc.isObject() ||
        !body.value(u"user").isString() || !body.value(u"password").isString())
        return refusal(
            QStringLiteral("the body must be {\"user\": \"...\", \"password\": \"...\"}"),
            Status::BadRequest);
    // Verifying takes ~15 ms on this thread, the measuring loop's: the throttle keeps
    // a peer, and all of them together, from holding it.
    if (!throttle_.takeVerification(now())) {
        QHttpServerResponse r =
            refusal(QStringLiteral("too many logins at once, try again"), Status::TooManyRequests);
        r.setHeader("Retry-After", "1");
        return r;
    }
    const QString user = body.value(u"user").toString();
    if (!verify(user, body.value(u"password").toString().toUtf8())) {
        // The throttle decides whether this failure gets a log line. The user name is whatever the
        // request sent, so the text is escaped before it reaches the log.
        if (throttle_.failed(peer, now()))
            emit logLine(
                logtext::escaped(
                    QStringLiteral("web console: failed login as \"%1\" from %2").arg(user, peer)),
                weblog::Level::Warning);
        // Comparing for equality, not for "at least", ties this line to the failure that brings
        // the count to freeFailures; failures counted beyond it don't repeat it.
        if (const int wait = throttle_.retryAfterSeconds(peer, now());
            wait > 0 && throttle_.failuresOf(peer) == LoginThrottle::Limits{}.freeFailures)
            emit logLine(
                QStringLiteral("web console: %1 failed logins from %2, it waits before the next")
                    .arg(throttle_.failuresOf(peer))
                    .arg(peer),
                weblog::Level::Warning);
        return refusal(QStringLiteral("wrong user or password"), Status::Unauthorized);
    }
    throttle_.succeeded(peer);
    const QByteArray token = sessions_.open(user, now());
    // Looked up again because open() hands back just the token, while the answer needs the
    // session's CSRF token as well.
    const Sessions::Session* s = sessions_.find(token, now());
    emit logLine(
        logtext::escaped(QStringLiteral("web console: \"%1\" logged in from %2").arg(user, peer)),
        weblog::Level::Info);
    if (!sweep_.isActive())
        sweep_.start();
    QHttpServerResponse r = reply(
        {{QStringLiteral("user"), user}, {QStringLiteral("csrf"), QString::fromLatin1(s->csrf)}});
    r.addHeader("Set-Cookie", cookie(token, false));
    return r;
}

// Needs no valid session: an unknown or missing token gets the same answer, and the browser is
// told to forget its cookie either way.
QHttpServerResponse ConsoleAuth::logout(const QHttpServerRequest& request) {
    const QByteArray token = cookieValue(headerOf(request, "cookie"), Cookie);
    if (!token.isEmpty())
        sessions_.close(token);
    QHttpServerResponse r = reply({});
    r.addHeader("Set-Cookie", cookie({}, true));
    return r;
}

// Works without a login too: user and csrf are then null, and read_needs_login tells the page
// whether it must ask for one. A page loaded again gets its CSRF token back here.
QHttpServerResponse ConsoleAuth::session(const QHttpServerRequest& request) {
    const Sessions::Session* s = sessionOf(headerOf(request, "cookie"));
    return reply(
        {{QStringLiteral("user"), s ? QJsonValue(s->user) : QJsonValue::Null},
         {QStringLiteral("csrf"), s ? QJsonValue(QString::fromLatin1(s->csrf)) : QJsonValue::Null},
         {QStringLiteral("read_needs_login"), readNeedsLogin_}});
}

std::optional<QHttpServerResponse> ConsoleAuth::refusePost(const QHttpServerRequest& request) {
    const Sessions::Session* s = sessionOf(headerOf(request, "cookie"));
    if (!s)
        return refusal(QStringLiteral("log in first"), Status::Unauthorized);
    // The browser sends the cookie by itself, but the header has to be set by a script that knows
    // the token, so the cookie alone is not enough to act.
    if (!sameBytes(headerOf(request, "x-csrf-token"), s->csrf))
        return refusal(QStringLiteral("missing or wrong CSRF token"), Status::Forbidden);
    return std::nullopt;
}

std::optional<QHttpServerResponse> ConsoleAuth::refuseRead(const QHttpServerRequest& request) {
    if (!readNeedsLogin_ || sessionOf(headerOf(request, "cookie")))
        return std::nullopt;
    return refusal(QStringLiteral("log in first"), Status::Unauthorized);
}

bool ConsoleAuth::mayRead(const QByteArray& requestHeader) {
    if (!readNeedsLogin_)
        return true;
    // Splitting at "\n" leaves a "\r" on each line, which trimmed() removes. The request line may
    // hold a colon too, but what precedes it is not "cookie". Each Cookie line is tried until one
    // names a live session.
    for (const QByteArray& line : requestHeader.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "cookie" &&
            sessionOf(line.mid(colon + 1).trimmed()))
            return true;
    }
    return false;
}

// Callers must tell the two empty-looking results apart: an optional holding an empty array means
// reading is open, while nullopt means the stream is refused.
std::optional<QByteArray> ConsoleAuth::readerSession(const QByteArray& cookieHeader) {
    if (!readNeedsLogin_)
        return QByteArray();
    const QByteArray token = cookieValue(cookieHeader, Cookie);
    if (token.isEmpty() || !sessions_.find(token, now()))
        return std::nullopt;
    return token;
}
