/*
 * Routes message boxes and beeps to replaceable handlers, doing nothing while none is set.
 */
#include "core/MsgBox.h"

#include <utility>

namespace {
MsgBoxHandler& msgBoxHandler() {
    // Created at first use, so a handler can be installed even during static initialisation.
    static MsgBoxHandler handler;
    return handler;
}
std::function<void()>& beepHandler() {
    static std::function<void()> handler;
    return handler;
}
} // namespace

void MsgBox(const QString& text, const QString& title, MsgIcon icon) {
    if (const auto& handler = msgBoxHandler())
        handler({text, title, icon});
}

void Beep() {
    if (const auto& handler = beepHandler())
        handler();
}

MsgBoxHandler setMsgBoxHandler(MsgBoxHandler handler) {
    // Handing back the old handler lets a caller restore it later.
    return std::exchange(msgBoxHandler(), std::move(handler));
}

void setBeepHandler(std::function<void()> handler) {
    beepHandler() = std::move(handler);
}
