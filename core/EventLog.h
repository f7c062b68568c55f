#pragma once

#include "core/RuntimeError.h"

#include <QString>
#include <functional>
#include <optional>

struct ModuleState;

// The event log file "Log.txt": one line per entry, opened and closed per line,
// every error ignored. Writes nothing while the state's LogFilePath is empty.
// A line sink, where one is set, takes each entry's text in place of the file: the
// service hands a module's lines to its own log.
class EventLog {
public:
    using LineSink = std::function<void(const QString& text)>;

    explicit EventLog(const ModuleState& state) : state_(state) {}

    void setLineSink(LineSink sink) { sink_ = std::move(sink); }

    void WriteLog(const QString& text) const;

    // The two trap lines: the trap's name, an optional middle line, "[n] description".
    void writeTrap(const QString& trapName, const RuntimeError& error,
                   const QString& middleLine = {}) const;

    // Runs body under the trap `trapName`: a RuntimeError ends it and is logged.
    // Returns false when the body was ended by an error.
    template <typename Body> bool trap(const QString& trapName, Body&& body) const {
        if (const auto error = attempt(body)) {
            writeTrap(trapName, *error);
            return false;
        }
        return true;
    }

    // One log line as written: date, three blanks, time, three blanks, text, CR LF.
    static QByteArray formatLine(const QString& dateText, const QString& timeText,
                                 const QString& text);

private:
    const ModuleState& state_;
    LineSink sink_;
};

// Runs body and hands back the runtime error that ended it, if any.
template <typename Body> std::optional<RuntimeError> attempt(Body&& body) {
    try {
        body();
    } catch (const RuntimeError& error) {
        return error;
    }
    return std::nullopt;
}
