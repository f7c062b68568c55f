#pragma once

// Reading the emulator's traffic lines (SimProcess::lines(), without timestamps) and
// the event log's texts. The wire texts are written out here on purpose: a changed
// request in the program shows up as a failing comparison.

#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>

namespace traffic {

inline const QStringList ReadSettings{
    QStringLiteral("GETSTP100000"), QStringLiteral("GETWAR100000"), QStringLiteral("GETALE100000")};
inline const QStringList Cycle{QStringLiteral("GETSWT100000"), QStringLiteral("GETSWT200000"),
                               QStringLiteral("GETSWT300000"), QStringLiteral("GETSST100000"),
                               QStringLiteral("GETREL100000")};

// Index of the first line at or after `from` that matches, or -1.
inline qsizetype find(const QStringList& lines, const QString& pattern, qsizetype from = 0) {
    const QRegularExpression re(pattern);
    for (qsizetype i = qMax<qsizetype>(from, 0); i < lines.size(); ++i) {
        if (re.match(lines.at(i)).hasMatch())
            return i;
    }
    return -1;
}

inline qsizetype count(const QStringList& lines, const QString& pattern, qsizetype from = 0) {
    qsizetype n = 0;
    for (qsizetype i = find(lines, pattern, from); i >= 0; i = find(lines, pattern, i + 1))
        ++n;
    return n;
}

// The requests the emulator received in lines[from...], in order.
inline QStringList requests(const QStringList& lines, qsizetype from = 0) {
    QStringList out;
    for (qsizetype i = qMax<qsizetype>(from, 0); i < lines.size(); ++i) {
        if (lines.at(i).startsWith(QLatin1String("RX ")))
            out << lines.at(i).mid(3);
    }
    return out;
}

// A connection made at or after `from` that was greeted and then read the settings
// and ran a complete measuring cycle, nothing else in between: the link was rebuilt
// in "read settings" mode and measures again.
inline bool rebuiltAndMeasuring(const QStringList& lines, qsizetype from) {
    const qsizetype connected = find(lines, QStringLiteral("^CONNECT "), from);
    if (connected < 0 || find(lines, QStringLiteral("^TX ZAV1$"), connected) < 0)
        return false;
    const QStringList expected = ReadSettings + Cycle;
    if (requests(lines, connected).mid(0, expected.size()) != expected)
        return false;
    const qsizetype asked = find(lines, QStringLiteral("^RX GETREL100000$"), connected);
    return asked >= 0 && find(lines, QStringLiteral("^TX REL1"), asked) >= 0;
}

// A complete measuring cycle begun at or after `from`, answered to its end.
inline bool measuring(const QStringList& lines, qsizetype from) {
    const qsizetype begun = find(lines, QStringLiteral("^RX GETSWT100000$"), from);
    if (begun < 0)
        return false;
    if (requests(lines, begun).mid(0, Cycle.size()) != Cycle)
        return false;
    const qsizetype asked = find(lines, QStringLiteral("^RX GETREL100000$"), begun);
    return asked >= 0 && find(lines, QStringLiteral("^TX REL1"), asked) >= 0;
}

// "2026-12-20T12:00:00.123 RX ..." of SimProcess::rawLines().
inline std::optional<QDateTime> stamp(const QString& rawLine) {
    const QDateTime at = QDateTime::fromString(rawLine.section(QLatin1Char(' '), 0, 0),
                                               QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"));
    return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
}

// Seconds from one raw line to a later one; a negative value when a stamp is unreadable.
inline double secondsBetween(const QString& earlierRaw, const QString& laterRaw) {
    const auto a = stamp(earlierRaw);
    const auto b = stamp(laterRaw);
    return a && b ? double(a->msecsTo(*b)) / 1000.0 : -1.0;
}

} // namespace traffic

namespace eventlog {

// The expected texts appear in this order (other lines may stand between them).
inline bool inOrder(const QStringList& texts, const QStringList& expected) {
    qsizetype next = 0;
    for (const QString& text : texts) {
        if (next < expected.size() && text == expected.at(next))
            ++next;
    }
    return next == expected.size();
}

} // namespace eventlog
