#pragma once

#include <QString>
#include <cstdio>

class LogFile;

// The service's log: one line per entry on standard error, with the priority prefix
// journald reads ("<3>" error, "<4>" warning, "<6>" info, "<7>" debug), or into a log
// file with the priority's name. Debug lines are dropped unless asked for.
class Journal {
public:
    enum class Priority : int { Error = 3, Warning = 4, Info = 6, Debug = 7 };

    explicit Journal(std::FILE* out = stderr) : out_(out) {}

    void setDebug(bool on) { debug_ = on; }
    // From now on the lines go there in place of the stream; nullptr goes back to it.
    void setFile(LogFile* file) { file_ = file; }
    bool debug() const { return debug_; }

    void write(Priority priority, const QString& text) const;
    void error(const QString& text) const { write(Priority::Error, text); }
    void warning(const QString& text) const { write(Priority::Warning, text); }
    void info(const QString& text) const { write(Priority::Info, text); }
    void debugLine(const QString& text) const { write(Priority::Debug, text); }

    // The line as written, without its line end: "<6>text".
    static QByteArray format(Priority priority, const QString& text);

private:
    // The text on one line, UTF-8.
    static QByteArray flat(const QString& text);

    std::FILE* out_;
    LogFile* file_ = nullptr;
    bool debug_ = false;
};
