#pragma once

#include <string>

// One running instance per user session: a named mutex in the session's own
// namespace ("Local\"), held for the life of this object. The system drops it when
// the holding process ends, however it ends, so a dead instance never blocks a start.
namespace winplatform {

inline constexpr auto InstanceMutexName = "Local\\ZAV";

class InstanceMutex {
public:
    explicit InstanceMutex(const std::string& name = InstanceMutexName);
    ~InstanceMutex();
    InstanceMutex(const InstanceMutex&) = delete;
    InstanceMutex& operator=(const InstanceMutex&) = delete;

    // True when another process held the name first. A mutex that cannot be made for
    // any other reason does not count: the program then runs without the guard.
    bool heldElsewhere() const { return heldElsewhere_; }

private:
    void* handle_ = nullptr;
    bool heldElsewhere_ = false;
};

} // namespace winplatform
