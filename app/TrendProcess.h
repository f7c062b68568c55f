#pragma once

#include "history/TrendFeeder.h"

#include <QObject>
#include <QString>
#include <QTimeZone>
#include <optional>

class HistoryRing;
class QProcess;
class QTimer;
struct ModuleState;

// The trend window as the main window runs it: the program zav-trend in a process of
// its own, so that closing the window gives back all it held, its plot library
// included. One at a time; asked again, it comes to the front. While it runs, it is told
// the ring's new samples and a changed unit or threshold twice a second, and it ends
// when its window is closed or its feed is.
class TrendProcess : public QObject {
    Q_OBJECT
public:
    // Where the program lies: zav-trend beside the running executable.
    static QString programBeside(const QString& folder);

    TrendProcess(const ModuleState& state, QString program, QObject* parent = nullptr);
    ~TrendProcess() override;

    // Starts the window, or brings the running one to the front. Without a ring it
    // reads the day files only. Empty, or why it cannot start.
    QString open(const QString& folder, quint8 moduleIndex, const HistoryRing* ring,
                 const QTimeZone& zone);
    // Ends the feed: the window closes as by its close box, the process then ends.
    void close();

    bool running() const { return process_ != nullptr; }
    qint64 processId() const;
    void setProgram(QString program) { program_ = std::move(program); }

signals:
    // The window has closed: its process's exit code, -1 when it crashed.
    void finished(int exitCode);

private:
    void send(const QByteArray& bytes);
    void ended();

    const ModuleState& state_;
    QString program_;
    QProcess* process_ = nullptr; // one per start
    std::optional<TrendFeeder> feeder_;
    QTimer* poll_ = nullptr;
};
