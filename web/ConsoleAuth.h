#pragma once

#include "web/LogLevel.h"
#include "web/LoginThrottle.h"
#include "web/Sessions.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHttpServerResponse>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

class QHttpServerRequest;

// Who may read and who may act: the login, logout and session answers, the session
// cookie and every POST's CSRF check. Reading needs no login unless told so; acting
// always does.
class ConsoleAuth : public QObject {
    Q_OBJECT
public:
    static constexpr const char* Cookie = "zav_session";
    static constexpr int SweepMs = 1000;

    explicit ConsoleAuth(QObject* parent = nullptr);

    void setUsers(QHash<QString, QByteArray> hashes) { users_ = std::move(hashes); }
    bool hasUsers() const { return !users_.isEmpty(); }
    void setReadNeedsLogin(bool needs) { readNeedsLogin_ = needs; }
    bool readNeedsLogin() const { return readNeedsLogin_; }
    void setSecureCookie(bool secure) { secureCookie_ = secure; }

    QHttpServerResponse login(const QHttpServerRequest& request);
    QHttpServerResponse logout(const QHttpServerRequest& request);
    QHttpServerResponse session(const QHttpServerRequest& request);

    // The refusal of a POST without a session (401) or without its CSRF token (403).
    std::optional<QHttpServerResponse> refusePost(const QHttpServerRequest& request);
    // The refusal of a read that needs a login and has none (401).
    std::optional<QHttpServerResponse> refuseRead(const QHttpServerRequest& request);
    // For the live stream's upgrade, read ahead of the HTTP server: its raw header.
    bool mayRead(const QByteArray& requestHeader);
    // The session a live stream reads under, from its Cookie header: empty when reading
    // is open to all, none when it needs a login and has none.
    std::optional<QByteArray> readerSession(const QByteArray& cookieHeader);

    // Monotonic milliseconds for the sessions and the throttle; a test sets its own.
    void setClock(std::function<qint64()> nowMs) { clock_ = std::move(nowMs); }

signals:
    void logLine(const QString& line, weblog::Level level);
    // A session's end: logged out, idle too long or pushed out by a newer one.
    void sessionEnded(const QByteArray& token);

private:
    const Sessions::Session* sessionOf(const QByteArray& cookieHeader);
    QByteArray cookie(const QByteArray& value, bool clear) const;
    bool verify(const QString& user, const QByteArray& password) const;
    qint64 now() const { return clock_(); }

    QHash<QString, QByteArray> users_;
    Sessions sessions_;
    LoginThrottle throttle_;
    QElapsedTimer started_;
    std::function<qint64()> clock_;
    // Idle sessions end on time even when nobody asks for them: their streams close.
    QTimer sweep_;
    bool readNeedsLogin_ = false;
    bool secureCookie_ = false;
};
