#pragma once

#include <QString>

// The on-screen traffic log (the window's Loggerlist) as the link writes it.
class ScreenLog {
public:
    virtual ~ScreenLog() = default;

    virtual void addLogLine(const QString& line) = 0;
    // The line `head` + `tail`, for the traffic lines of every request and reply: a log
    // that shows nothing may count it without building it.
    virtual void addTrafficLine(QLatin1StringView head, const QString& tail) {
        addLogLine(head + tail);
    }
    virtual int logLineCount() const = 0;
    virtual void clearLog() = 0;
};
