/*
 * Rebuilds module state and sample history from a byte stream and opens a trend window on them.
 * Bytes pass through the decoder, and take() applies each message in turn to the state, the ring
 * or the window. The window is made only once the samples announced by the hello have arrived.
 */
#include "trend/TrendMirror.h"

#include "trend/frmTrend.h"

#include <QTimeZone>

TrendMirror::TrendMirror() = default;

TrendMirror::~TrendMirror() {
    // The window goes before the members it was constructed with; the QPointer is null if the
    // window is already destroyed, and deleting null does nothing.
    delete window_.data();
}

bool TrendMirror::feed(QByteArrayView bytes) {
    // An error is final: later bytes are refused undecoded.
    if (!error_.isEmpty())
        return false;
    decoder_.feed(bytes);
    while (auto message = decoder_.next()) {
        if (!take(*message))
            return false;
    }
    if (!decoder_.error().isEmpty())
        error_ = QStringLiteral("the feed holds ") + decoder_.error();
    return error_.isEmpty();
}

bool TrendMirror::take(trendfeed::Message& message) {
    using trendfeed::Kind;
    // Equal sides mean either a second hello or another message before the first.
    if ((message.kind == Kind::Hello) == greeted_) {
        error_ = greeted_ ? QStringLiteral("the feed said hello twice")
                          : QStringLiteral("the feed did not begin with its hello");
        return false;
    }
    switch (message.kind) {
    case Kind::Hello: {
        greeted_ = true;
        trendfeed::applyView(message.hello.view, state_);
        state_.ModuleIndex = message.hello.moduleIndex;
        sources_.ring = &ring_;
        sources_.folder = message.hello.folder;
        sources_.moduleIndex = message.hello.moduleIndex;
        if (!message.hello.zoneId.isEmpty())
            sources_.zone = QTimeZone(message.hello.zoneId);
        awaited_ = message.hello.samplesToCome;
        openOnceComplete();
        break;
    }
    case Kind::View:
        trendfeed::applyView(message.view, state_);
        break;
    case Kind::Samples:
        for (const HistorySample& sample : message.samples)
            ring_.append(sample);
        // Later samples take this below zero, which still counts as complete.
        awaited_ -= qsizetype(message.samples.size());
        openOnceComplete();
        break;
    case Kind::Raise:
        show();
        break;
    }
    return true;
}

// The window draws its first range from what the program's ring held.
void TrendMirror::openOnceComplete() {
    if (window_ || awaited_ > 0)
        return;
    window_ = new frmTrend(state_, sources_);
    show();
}

void TrendMirror::show() {
    if (!window_)
        return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}
