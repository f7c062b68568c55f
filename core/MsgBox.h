#pragma once

#include <QString>
#include <functional>

// Every message box of the program goes through MsgBox, so tests can answer them.
// The window layer installs the real, modal box at start; without a handler the
// call returns at once, as if OK (or, to a question, Yes) were pressed.
enum class MsgIcon { Information, Critical, Question };

struct MsgBoxCall {
    QString text;
    QString title;
    MsgIcon icon;
    // A question's answer: the handler sets it false for No.
    bool* answer = nullptr;
};

using MsgBoxHandler = std::function<void(const MsgBoxCall&)>;

// Returns false only when a question was answered No.
bool MsgBox(const QString& text, const QString& title, MsgIcon icon);
// The system beep that goes with a rejected input.
void Beep();

// Installs the handler and returns the previous one.
MsgBoxHandler setMsgBoxHandler(MsgBoxHandler handler);
void setBeepHandler(std::function<void()> handler);
