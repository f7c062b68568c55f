#pragma once

#include "core/ModuleState.h"
#include "history/HistoryRing.h"
#include "history/TrendFeed.h"
#include "trend/TrendSource.h"

#include <QByteArrayView>
#include <QPointer>
#include <QString>

class frmTrend;

// The trend window's process: the module state and ring the window reads, kept as the
// program's feed tells them, and the window, made at the feed's first frame.
class TrendMirror {
public:
    TrendMirror();
    ~TrendMirror();
    TrendMirror(const TrendMirror&) = delete;
    TrendMirror& operator=(const TrendMirror&) = delete;

    // Bytes of the feed as they arrive; false once it cannot be read (error()).
    bool feed(QByteArrayView bytes);

    frmTrend* window() const { return window_; }
    const HistoryRing& ring() const { return ring_; }
    const ModuleState& state() const { return state_; }
    const QString& error() const { return error_; }

private:
    bool take(trendfeed::Message& message);
    void openOnceComplete();
    void show();

    trendfeed::Decoder decoder_;
    ModuleState state_;
    HistoryRing ring_;
    bool greeted_ = false;
    qsizetype awaited_ = 0; // samples of the start still to come before the window
    TrendSources sources_;
    QPointer<frmTrend> window_;
    QString error_;
};
