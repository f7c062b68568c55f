/*
 * Works out the single-byte code of a key press by testing named keys first, then modifiers, then
 * the typed text.
 */
#include "config/KeyAscii.h"

#include <QKeyEvent>

std::optional<qint16> keyAsciiOf(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    default:
        break;
    }
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (mods & Qt::AltModifier)
        return std::nullopt;
    // Qt numbers its letter keys consecutively from Key_A, so Ctrl+C gives 2 + 1 = 3.
    if ((mods & Qt::ControlModifier) && event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z)
        return qint16(event.key() - Qt::Key_A + 1);
    if (mods & Qt::ControlModifier)
        return std::nullopt;
    const QString text = event.text();
    if (text.isEmpty() || !text.front().isPrint())
        return std::nullopt;
    // Key codes are single bytes; a character outside Latin-1 arrives as "?".
    const char16_t c = text.front().unicode();
    // The euro sign, U+20AC, becomes 63.
    return qint16(c <= 0xFF ? c : u'?');
}
