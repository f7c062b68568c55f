/*
 * Works out the next status report from the last one. Each step checks the current state, then
 * rebuilds the report through enter() or changes a field of it; sending it is left to the caller.
 * starting() has to come first, as the other steps yield nothing until it has run.
 */
#include "service/ServiceStatus.h"

namespace servicestatus {

Report Machine::enter(State state, std::uint32_t waitHintMs) {
    current_ = Report{};
    current_.state = state;
    current_.waitHintMs = waitHintMs;
    const bool pending = state == State::StartPending || state == State::StopPending;
    current_.checkPoint = pending ? 1 : 0;
    current_.acceptsControls = state == State::Running;
    return current_;
}

Report Machine::starting() {
    started_ = true;
    return enter(State::StartPending, StartWaitHintMs);
}

std::optional<Report> Machine::progress() {
    // A fresh Report already says StartPending, so started_ is what tells a machine not yet begun
    // from one that is starting.
    if (!started_ ||
        (current_.state != State::StartPending && current_.state != State::StopPending))
        return std::nullopt;
    ++current_.checkPoint;
    return current_;
}

std::optional<Report> Machine::running() {
    if (!started_ || current_.state != State::StartPending)
        return std::nullopt;
    return enter(State::Running, 0);
}

std::optional<Report> Machine::stopping() {
    if (!started_ || current_.state == State::Stopped)
        return std::nullopt;
    // A second request while stopping shows the stop is still moving.
    if (current_.state == State::StopPending)
        return progress();
    return enter(State::StopPending, StopWaitHintMs);
}

std::optional<Report> Machine::stopped(std::uint32_t exitCode) {
    if (!started_ || current_.state == State::Stopped)
        return std::nullopt;
    enter(State::Stopped, 0);
    // Set after enter(), which would reset it to 0.
    current_.exitCode = exitCode;
    return current_;
}

} // namespace servicestatus
