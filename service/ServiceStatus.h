#pragma once

#include <cstdint>
#include <optional>

// The reports a Windows service owes its Service Control Manager, as a state machine
// without Win32 in it: start pending, running, stop pending, stopped. Pending states
// count their checkpoints up from 1 and give a wait hint; the others report checkpoint 0.
// Controls are accepted only while running. A step the current state does not allow
// yields no report.
namespace servicestatus {

enum class State { StartPending, Running, StopPending, Stopped };

// The wait hints: loading the file and opening the listeners; END to every module.
inline constexpr std::uint32_t StartWaitHintMs = 10000;
inline constexpr std::uint32_t StopWaitHintMs = 3000;

struct Report {
    State state = State::StartPending;
    std::uint32_t checkPoint = 0;
    std::uint32_t waitHintMs = 0;
    // Stop, shutdown and parameter change.
    bool acceptsControls = false;
    // 0, or the service's own code when it ends for a reason of its own.
    std::uint32_t exitCode = 0;

    bool operator==(const Report&) const = default;
};

class Machine {
public:
    // The first report, at once on registering the handler.
    Report starting();
    // One more checkpoint of the pending state it is in.
    std::optional<Report> progress();
    std::optional<Report> running();
    std::optional<Report> stopping();
    // From any state but Stopped itself.
    std::optional<Report> stopped(std::uint32_t exitCode);

    State state() const { return current_.state; }

private:
    Report enter(State state, std::uint32_t waitHintMs);

    Report current_;
    bool started_ = false;
};

} // namespace servicestatus
