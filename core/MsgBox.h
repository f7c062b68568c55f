#pragma once

#include <QString>
#include <functional>

// Every message box of the program goes through MsgBox, so tests can answer them.
// The window layer installs the real, modal box at start; without a handler the
// call returns at once, as if OK were pressed.
enum class MsgIcon { Information, Critical };

struct MsgBoxCall {
    QString text;
    QString title;
    MsgIcon icon;
};

using MsgBoxHandler = std::function<void(const MsgBoxCall&)>;

void MsgBox(const QString& text, const QString& title, MsgIcon icon);
// The system beep that goes with a rejected input.
void Beep();

// Installs the handler and returns the previous one.
MsgBoxHandler setMsgBoxHandler(MsgBoxHandler handler);
void setBeepHandler(std::function<void()> handler);
