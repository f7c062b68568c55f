/*
 * Keeps the waiting balloons in arrival order and searches by rank when one is taken or has to go,
 * so the vector is not sorted. Severity decides first, and the running number from push settles
 * ties.
 */
#include "alarms/BalloonQueue.h"

#include <algorithm>

namespace {
// Most severe first, then oldest first.
bool before(const auto& a, const auto& b) {
    if (a.severity != b.severity)
        return a.severity < b.severity;
    return a.order < b.order;
}
} // namespace

void BalloonQueue::push(Severity severity, const QString& text, quint64 owner, BalloonIcon icon) {
    const bool waiting = std::any_of(items_.begin(), items_.end(), [&](const Item& i) {
        return i.owner == owner && i.text == text;
    });
    if (waiting)
        return;
    items_.push_back({severity, text, owner, nextOrder_++, icon});
    if (items_.size() > Capacity) {
        // Drop the oldest of the least severe: the worst news stays.
        const auto least =
            std::max_element(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
                if (a.severity != b.severity)
                    return a.severity < b.severity;
                // Reversed on purpose: the older item counts as greater, so max_element finds it.
                // A new balloon that is alone in the lowest rank is itself the one dropped.
                return a.order > b.order;
            });
        items_.erase(least);
    }
}

std::optional<BalloonQueue::Balloon> BalloonQueue::take(qint64 nowMs) {
    if (items_.empty())
        return std::nullopt;
    // Until something has been shown there is no wait; after one at 5000 ms the next can go at
    // 15000 ms.
    if (lastShownMs_ && nowMs - *lastShownMs_ < SpacingMs)
        return std::nullopt;
    const auto first = std::min_element(items_.begin(), items_.end(),
                                        [](const Item& a, const Item& b) { return before(a, b); });
    // Copied out first, because erase invalidates the iterator.
    Balloon shown{first->text, first->icon};
    items_.erase(first);
    lastShownMs_ = nowMs;
    return shown;
}

void BalloonQueue::discard(quint64 owner) {
    std::erase_if(items_, [owner](const Item& i) { return i.owner == owner; });
}
