/*
 * Rewrites control characters in a text as backslash escapes. A first scan returns a plain copy
 * when nothing needs changing; otherwise a second pass builds the result character by character.
 * Both passes apply the same tests, so they agree on what is escaped.
 */
#include "core/LogText.h"

namespace {

bool isControl(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f);
}

// What a backslash followed by `next` would read as, were it left single.
bool readsAsEscape(QChar next) {
    return isControl(next) || next == u'\\' || next == u'x' || next == u'0' || next == u't' ||
           next == u'r' || next == u'n';
}

void appendEscape(QString& out, QChar c) {
    switch (c.unicode()) {
    case u'\0':
        out += QLatin1String("\\0");
        return;
    case u'\t':
        out += QLatin1String("\\t");
        return;
    case u'\r':
        out += QLatin1String("\\r");
        return;
    case u'\n':
        out += QLatin1String("\\n");
        return;
    default:
        // Control characters end at 0x9f, so two hex digits are enough: 0x07 gives \x07, 0x1b
        // gives \x1b.
        out += QLatin1String("\\x") + QString::number(c.unicode(), 16).rightJustified(2, u'0');
    }
}

bool needsEscaping(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isControl(text[i]))
            return true;
        // C:\temp needs escaping because its \t would read as a tab; C:\Users does not, nor does a
        // backslash at the very end.
        if (text[i] == u'\\' && i + 1 < text.size() && readsAsEscape(text[i + 1]))
            return true;
    }
    return false;
}

} // namespace

QString logtext::escaped(QStringView text) {
    if (!needsEscaping(text))
        return text.toString();
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isControl(c))
            appendEscape(out, c);
        else if (c == u'\\' && i + 1 < text.size() && readsAsEscape(text[i + 1]))
            out += QLatin1String("\\\\");
        else
            out += c;
    }
    return out;
}
