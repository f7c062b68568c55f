#include "service/Headless.h"

#include "service/Journal.h"

void HeadlessSurface::setCaption(Ctl control, const QString& text, int) {
    // The link-state display sets this caption once per change of the socket's state.
    if (control != Ctl::lblVerbindungsstatus)
        return;
    journal_.info(node_ + QStringLiteral(": link ") + text);
    if (onLinkState)
        onLinkState(text);
}

void HeadlessSurface::addLogLine(const QString& line) {
    ++lines_;
    if (journal_.debug())
        journal_.debugLine(node_ + QStringLiteral(": ") + line);
}

void HeadlessHost::Ballon(const QString& messageText) {
    journal_.info(node_ + QStringLiteral(": ") + messageText);
}
