/*
 * Passes message boxes and beeps to replaceable process-wide handlers, which start empty; a beep
 * without one does nothing.
 */
#include "core/MsgBox.h"

#include <utility>

namespace {
MsgBoxHandler& msgBoxHandler() {
    static MsgBoxHandler handler;
    return handler;
}
std::function<void()>& beepHandler() {
    static std::function<void()> handler;
    return handler;
}
} // namespace

bool MsgBox(const QString& text, const QString& title, MsgIcon icon) {
    // Only a question hands out a pointer to this, so other boxes return true whatever the handler
    // does.
    bool yes = true;
    if (const auto& handler = msgBoxHandler())
        handler({text, title, icon, icon == MsgIcon::Question ? &yes : nullptr});
    return yes;
}

void Beep() {
    if (const auto& handler = beepHandler())
        handler();
}

MsgBoxHandler setMsgBoxHandler(MsgBoxHandler handler) {
    return std::exchange(msgBoxHandler(), std::move(handler));
}

void setBeepHandler(std::function<void()> handler) {
    beepHandler() = std::move(handler);
}
