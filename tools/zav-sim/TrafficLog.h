#pragma once

#include <QByteArray>
#include <QString>

// The emulator's standard output: one line per event, flushed at once so a test
// can follow it while it runs.
//
//   2026-12-20T12:00:00.123 RX GETSWT100000
//   2026-12-20T12:00:00.123 TX SWT10117
//
// A timestamp (local time, milliseconds), one word for the event, then its text.
namespace traffic {

void event(const QString& word, const QString& text = {});
// A request or reply, escaped so that it stays on one line.
void bytes(const QString& word, const QByteArray& data);

// The lines of one module. Alone it writes them as above; in a fleet each carries
// the module's tag (the address it was started on) after the timestamp:
//
//   2026-12-20T12:00:00.123 127.0.0.2 RX GETSWT100000
struct Source {
    QString tag;

    void event(const QString& word, const QString& text = {}) const;
    void bytes(const QString& word, const QByteArray& data) const;
};

} // namespace traffic
