/*
 * Keeps one process-wide clock source; now() asks it, or the system clock while it is empty.
 */
#include "core/LocalClock.h"

namespace localclock {

namespace {
Source& source() {
    static Source held;
    return held;
}
} // namespace

void setSource(Source next) {
    source() = std::move(next);
}

QDateTime now() {
    const Source& held = source();
    return held ? held() : QDateTime::currentDateTime();
}

} // namespace localclock
