#pragma once

#include <optional>

// A condition that changes only after a run of equal readings: `raiseAfter` bad ones in
// a row raise it, `clearAfter` good ones in a row clear it.
class Debounce {
public:
    Debounce(int raiseAfter, int clearAfter) : raiseAfter_(raiseAfter), clearAfter_(clearAfter) {}

    // Takes one reading; gives the new state when it has just changed.
    std::optional<bool> update(bool bad) {
        if (bad) {
            good_ = 0;
            ++bad_;
            if (!active_ && bad_ >= raiseAfter_)
                return active_ = true;
        } else {
            bad_ = 0;
            ++good_;
            if (active_ && good_ >= clearAfter_)
                return active_ = false;
        }
        return std::nullopt;
    }

    // A reading that is neither: both runs start again.
    void interrupt() { bad_ = good_ = 0; }

    // No longer watched: back to normal at once.
    void reset() {
        interrupt();
        active_ = false;
    }

    bool active() const { return active_; }

private:
    int raiseAfter_;
    int clearAfter_;
    int bad_ = 0;
    int good_ = 0;
    bool active_ = false;
};
