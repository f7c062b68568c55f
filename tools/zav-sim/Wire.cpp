/*
 * Takes the bytes of one read apart into requests and makes bytes readable for the log. Splitting
 * goes by line ends first, then splitLine parts requests that were run together, and trimming
 * comes last. Nothing is kept between calls.
 */
#include "Wire.h"

namespace wire {

namespace {

bool startsRequest(const QByteArray& text, qsizetype at) {
    const QByteArray word = text.mid(at, 3);
    return word == "GET" || word == "SET" || word == "END";
}

// "GETSWT2SETDIP1" gives "GETSWT2" and "SETDIP1", as SET follows a digit; "GETSETX" stays whole.
void splitLine(const QByteArray& line, QList<QByteArray>& out) {
    qsizetype start = 0;
    // Starts at 1 because the test looks at the byte before.
    for (qsizetype i = 1; i < line.size(); ++i) {
        if (!startsRequest(line, i)) {
            continue;
        }
        const char before = line.at(i - 1);
        const bool afterDigit = before >= '0' && before <= '9';
        const bool afterEnd = line.mid(start, i - start).trimmed() == "END";
        if (afterDigit || afterEnd) {
            out << line.mid(start, i - start);
            start = i;
        }
    }
    // An empty line adds an empty piece, which splitRequests drops.
    out << line.mid(start);
}

} // namespace

QList<QByteArray> splitRequests(const QByteArray& chunk) {
    QList<QByteArray> pieces;
    for (const QByteArray& line : chunk.split('\n')) {
        for (const QByteArray& part : line.split('\r')) {
            splitLine(part, pieces);
        }
    }
    QList<QByteArray> requests;
    for (const QByteArray& piece : pieces) {
        const QByteArray request = piece.trimmed();
        if (!request.isEmpty()) {
            requests << request;
        }
    }
    return requests;
}

QByteArray escapeForLog(const QByteArray& bytes, int maxBytes) {
    static constexpr char Hex[] = "0123456789abcdef";
    const QByteArray shown = bytes.left(maxBytes);
    QByteArray out;
    out.reserve(shown.size() + 16);
    for (const char c : shown) {
        // Unsigned, so that bytes from 0x80 up give a valid index into Hex.
        const auto b = static_cast<unsigned char>(c);
        if (b == '\\') {
            out += "\\\\";
        } else if (b >= 0x20 && b < 0x7f) {
            out += c;
        } else {
            out += "\\x";
            out += Hex[b >> 4];
            out += Hex[b & 0x0f];
        }
    }
    // The limit counts input bytes: 300 bytes at 256 end in "...[300 bytes]".
    if (bytes.size() > shown.size()) {
        out += "...[" + QByteArray::number(bytes.size()) + " bytes]";
    }
    return out;
}

} // namespace wire
