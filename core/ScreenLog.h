#pragma once

#include <QString>

// The on-screen traffic log (the window's Loggerlist) as the link writes it.
class ScreenLog {
public:
    virtual ~ScreenLog() = default;

    virtual void addLogLine(const QString& line) = 0;
    virtual int logLineCount() const = 0;
    virtual void clearLog() = 0;
};
