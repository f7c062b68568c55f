#include "Scratch.h"
#include "TableRunner.h"
#include "WinTests.h"
#include "platform/win/InstanceMutex.h"

#include <string>
#include <vector>
#include <windows.h>

using namespace wintest;
using winplatform::InstanceMutex;

namespace {
std::string uniqueName(const char* what) {
    return std::string("ZAV-test-") + what + "-" + std::to_string(GetCurrentProcessId());
}

// An event both processes open by name.
class NamedEvent {
public:
    explicit NamedEvent(const std::string& name)
        : handle_(CreateEventA(nullptr, TRUE, FALSE, name.c_str())) {}
    ~NamedEvent() {
        if (handle_)
            CloseHandle(handle_);
    }
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;
    void set() { SetEvent(handle_); }
    bool wait(DWORD milliseconds) { return WaitForSingleObject(handle_, milliseconds) == 0; }

private:
    HANDLE handle_;
};

// A first process holds the mutex: this process and a third are refused; once the
// first has ended, cleanly or killed, the name is free again.
void secondProcessRefused() {
    struct Case {
        const char* name;
        std::string mutex;
        bool killFirst;
    };
    const std::vector<Case> cases = {
        // The program's own name, which nothing else in the test's prefix holds.
        {"the program's name, first ends normally", winplatform::InstanceMutexName, false},
        {"first is killed", "Local\\" + uniqueName("killed"), true},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.name) + ": ";
        const std::string ready = uniqueName("ready");
        const std::string release = uniqueName("release");
        NamedEvent readyEvent(ready);
        NamedEvent releaseEvent(release);
        ChildProcess first("hold \"" + c.mutex + "\" " + ready + " " + release);
        check(first.started(), label + "first process started");
        check(readyEvent.wait(30000), label + "first process holds the mutex");

        check(InstanceMutex(c.mutex).heldElsewhere(), label + "this process refused");
        ChildProcess third("probe \"" + c.mutex + "\"");
        checkEqual(third.waitExit(), 1, label + "third process refused");

        if (c.killFirst) {
            first.kill();
        } else {
            releaseEvent.set();
            checkEqual(first.waitExit(), 0, label + "first process ended");
        }
        const InstanceMutex next(c.mutex);
        check(!next.heldElsewhere(), label + "free after the first ended");
        ChildProcess fourth("probe \"" + c.mutex + "\"");
        checkEqual(fourth.waitExit(), 1, label + "and held again by the next start");
    }
}

// Within one process a name is taken once: a second object is refused too, and the
// name is free again when the holder goes.
void holderReleasesOnDestruction() {
    const std::string name = "Local\\" + uniqueName("local");
    {
        const InstanceMutex holder(name);
        check(!holder.heldElsewhere(), "first holder");
        check(InstanceMutex(name).heldElsewhere(), "second object refused");
    }
    check(!InstanceMutex(name).heldElsewhere(), "free once the holder is gone");
}

// A name the system refuses (a namespace that does not exist) makes no mutex, and
// that is no other instance: the program runs without the guard.
void unusableName() {
    const InstanceMutex broken("NoSuchNamespace\\" + uniqueName("broken"));
    check(!broken.heldElsewhere(), "an unusable name does not claim another instance");
}
} // namespace

std::vector<Test> instanceMutexTests() {
    return {
        {"InstanceMutex: a second process is refused while the first runs", secondProcessRefused},
        {"InstanceMutex: a holder releases the name when it goes", holderReleasesOnDestruction},
        {"InstanceMutex: an unusable name is no other instance", unusableName},
    };
}

int childMain(int argc, char** argv) {
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "probe" && argc == 3)
        return InstanceMutex(argv[2]).heldElsewhere() ? 1 : 0;
    if (role == "hold" && argc == 5) {
        const InstanceMutex mutex(argv[2]);
        if (mutex.heldElsewhere())
            return 2;
        NamedEvent ready(argv[3]);
        NamedEvent release(argv[4]);
        ready.set();
        return release.wait(60000) ? 0 : 3;
    }
    return 64;
}
