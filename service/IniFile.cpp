#include "service/IniFile.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>

// Debian's libinih is built to hand each key its line number.
#define INI_HANDLER_LINENO 1
#include <ini.h>

namespace {

// Longer than any alias the desktop accepts, in UTF-8.
constexpr qsizetype MaxLine = qsizetype(256) * 1024;

// The keys of a section whose name is refused belong to no section.
constexpr int RefusedSection = -2;

const QString NotIni = QStringLiteral("not an INI line (expected [section] or key = value)");

// Text the rest of the service can pass on: UTF-8 without control characters.
QString plainText(const QByteArray& bytes, bool* ok) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    *ok = !utf8.hasError() && std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.category() == QChar::Other_Control;
    });
    return text;
}

struct Parse {
    IniFile* file = nullptr;
    QList<int> sectionOfLine; // per line: its section's index, -1 before the first, -2 refused
    QByteArray keyLines;      // only the key lines; every other line left blank
    qsizetype offset = 0;
    int section = -1; // of the line being taken

    void fault(int line, const QString& text, bool warning = false) {
        file->faults << IniFile::Fault{line, text, warning};
    }

    // Checks one trimmed line; returns it when it is a key line for the library.
    QByteArray take(int number, const QByteArray& line) {
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            return {};
        file->empty = false;
        if (line.contains('\0')) {
            fault(number, QStringLiteral("a NUL byte in the line"));
        } else if (line.size() > MaxLine) {
            fault(number, QStringLiteral("line longer than %1 bytes").arg(MaxLine));
        } else if (line.startsWith('[')) {
            takeSection(number, line);
        } else {
            // The library also takes "name: value"; here '=' is the only separator.
            const qsizetype equals = line.indexOf('=');
            const qsizetype colon = line.indexOf(':');
            if (equals >= 0 && (colon < 0 || colon > equals))
                return line;
            fault(number, NotIni);
        }
        return {};
    }

    // Sections are taken here: the library cuts their names at 49 bytes.
    void takeSection(int number, const QByteArray& line) {
        const qsizetype close = line.indexOf(']');
        if (close < 0) {
            fault(number, NotIni);
            return;
        }
        bool ok = false;
        const QString name = plainText(line.mid(1, close - 1).trimmed(), &ok);
        if (name.isEmpty()) {
            fault(number, NotIni);
        } else if (!ok) {
            fault(number,
                  QStringLiteral("control character or text that is not UTF-8 in a section name"));
            section = RefusedSection;
        } else {
            if (close + 1 < line.size())
                fault(number,
                      QStringLiteral("text after ] (a comment goes on a line of its own), ignored"),
                      true);
            section = int(file->sections.size());
            file->sections << IniFile::Section{name, number, {}};
        }
    }
};

char* readLine(char* buffer, int size, void* stream) {
    auto* p = static_cast<Parse*>(stream);
    if (p->offset >= p->keyLines.size() || size < 2)
        return nullptr;
    const qsizetype end = p->keyLines.indexOf('\n', p->offset);
    const qsizetype lineEnd = end < 0 ? p->keyLines.size() : end + 1;
    const qsizetype n = std::min<qsizetype>(lineEnd - p->offset, size - 1);
    std::memcpy(buffer, p->keyLines.constData() + p->offset, size_t(n));
    buffer[n] = '\0';
    p->offset += n;
    return buffer;
}

int takeKey(void* user, const char* /*section*/, const char* name, const char* value, int line) {
    auto* p = static_cast<Parse*>(user);
    bool nameOk = false;
    bool valueOk = false;
    IniFile::Key key{plainText(name, &nameOk), plainText(value, &valueOk), line};
    if (key.name.isEmpty()) {
        p->fault(line, NotIni);
        return 1;
    }
    if (!nameOk || !valueOk) {
        p->fault(line, QStringLiteral("control character or text that is not UTF-8"));
        return 1;
    }
    const int section = p->sectionOfLine.value(line - 1, -1);
    if (section == RefusedSection)
        return 1;
    if (section < 0)
        p->file->keysOutside << key;
    else
        p->file->sections[section].keys << key;
    return 1;
}

} // namespace

IniFile IniFile::parse(const QByteArray& text) {
    IniFile result;
    Parse p;
    p.file = &result;
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.first().startsWith("\xEF\xBB\xBF"))
        lines.first().remove(0, 3);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray keyLine = p.take(int(i) + 1, lines.at(i).trimmed());
        p.sectionOfLine << p.section;
        p.keyLines += keyLine + '\n';
    }

    // The library's options are process-wide; the service reads its file on one thread.
    ini_allow_multiline = false;
    ini_allow_bom = false;
    ini_allow_inline_comments = false;
    ini_allow_no_value = false;
    ini_stop_on_first_error = false;
    ini_use_stack = false;
    ini_allow_realloc = true;
    ini_initial_alloc = 256;
    ini_max_line = int(MaxLine) + 3;
    if (ini_parse_stream(readLine, &p, takeKey, &p) < 0)
        p.fault(0, QStringLiteral("out of memory reading the file"));
    std::stable_sort(result.faults.begin(), result.faults.end(),
                     [](const Fault& a, const Fault& b) { return a.line < b.line; });
    return result;
}
