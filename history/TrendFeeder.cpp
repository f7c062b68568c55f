/*
 * Produces the bytes to send and remembers how far the window has been told. start must come
 * first: it sets sentView_ and clears sentUntilMs_, the two marks that later calls to poll compare
 * with the state and the ring. Calling it again begins afresh for another window.
 */
#include "history/TrendFeeder.h"

#include "history/HistoryRing.h"

#include <vector>

TrendFeeder::TrendFeeder(const ModuleState& state, const HistoryRing* ring)
    : state_(state), ring_(ring) {}

QByteArray TrendFeeder::start(const QString& folder, quint8 moduleIndex, const QTimeZone& zone) {
    trendfeed::Hello hello;
    hello.folder = folder;
    hello.moduleIndex = moduleIndex;
    if (zone != QTimeZone::systemTimeZone())
        hello.zoneId = zone.id();
    hello.view = trendfeed::viewOf(state_);
    // Taken in the same call that sends the ring from its first sample, so the promised number
    // matches what follows the hello.
    hello.samplesToCome = ring_ ? quint32(ring_->size()) : 0;
    sentView_ = hello.view;
    sentUntilMs_.reset();
    return trendfeed::hello(hello) + newSamples();
}

QByteArray TrendFeeder::poll() {
    QByteArray bytes = newSamples();
    if (const trendfeed::View now = trendfeed::viewOf(state_); now != sentView_) {
        bytes += trendfeed::view(now);
        sentView_ = now;
    }
    return bytes;
}

QByteArray TrendFeeder::newSamples() {
    if (!ring_ || ring_->size() == 0)
        return {};
    // One past the last time sent, so that sample does not go out twice.
    const qsizetype first = sentUntilMs_ ? ring_->firstFrom(*sentUntilMs_ + 1) : 0;
    QByteArray bytes;
    std::vector<HistorySample> batch;
    for (qsizetype i = first; i < ring_->size(); i += trendfeed::SamplesPerFrame) {
        const qsizetype end = std::min(ring_->size(), i + trendfeed::SamplesPerFrame);
        batch.clear();
        for (qsizetype j = i; j < end; ++j)
            batch.push_back(ring_->at(j));
        bytes += trendfeed::samples(batch);
    }
    if (first < ring_->size())
        sentUntilMs_ = ring_->at(ring_->size() - 1).msecs;
    return bytes;
}
