#pragma once

#include <QtGlobal>
#include <optional>

class QKeyEvent;

// The character code a key press hands to a text box's key-press handler: printable
// characters, Backspace 8, Enter 13, Esc 27 and Ctrl+letter as the control codes 1 to 26
// (Ctrl+V is 22). Keys that only move or edit (arrows, Delete, Home, function keys)
// give none: the box handles them without asking the handler.
std::optional<qint16> keyAsciiOf(const QKeyEvent& event);
