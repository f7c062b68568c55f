#pragma once

#include <QByteArray>
#include <QList>

// What the emulator does with raw bytes on the wire and in its traffic log.
namespace wire {

// One read from a client normally holds one request. Requests that arrive together
// are taken apart at CR or LF, and where "GET", "SET" or "END" follows a digit or a
// complete "END"; blanks around each request are dropped, empty pieces skipped.
QList<QByteArray> splitRequests(const QByteArray& chunk);

// The bytes as one log line: printable ASCII as it is, a backslash doubled, every
// other byte as \xHH. Texts longer than maxBytes are cut and end in
// "...[N bytes]" with the full size.
QByteArray escapeForLog(const QByteArray& bytes, int maxBytes = 256);

} // namespace wire
