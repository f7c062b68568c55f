#include "service/Headless.h"

#include "service/Journal.h"

void HeadlessHost::addLogLine(const QString& line) {
    ++lines_;
    if (journal_.debug())
        journal_.debugLine(node_ + QStringLiteral(": ") + line);
}

void HeadlessHost::linkStateChanged(int, const QString& text) {
    journal_.info(node_ + QStringLiteral(": link ") + text);
}

void HeadlessHost::notice(const QString& text, NoticeKind) {
    journal_.info(node_ + QStringLiteral(": ") + text);
}
