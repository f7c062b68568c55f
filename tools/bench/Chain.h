#pragma once

#include <string_view>

// The program's exchanges with the module, as the bench's reference clients make
// them: after the greeting the settings (STP1, WAR1, ALE1), then measuring cycles
// (SWT1..SWT3, SST1, REL1), each request sent the moment the reply before it is read.
namespace chain {

struct Step {
    std::string_view tag;  // reply
    std::string_view next; // request sent at once; empty: the end of a cycle
};

inline constexpr std::string_view CycleStart = "GETSWT100000";

inline constexpr Step Steps[] = {
    {"ZAV1", "GETSTP100000"}, {"STP1", "GETWAR100000"}, {"WAR1", "GETALE100000"},
    {"ALE1", CycleStart},     {"SWT1", "GETSWT200000"}, {"SWT2", "GETSWT300000"},
    {"SWT3", "GETSST100000"}, {"SST1", "GETREL100000"}, {"REL1", ""},
};

// What the module double answers to each request of the chain: the emulator's own
// replies with the emulator's start values.
struct Answer {
    std::string_view request;
    std::string_view reply;
};

inline constexpr std::string_view Greeting = "ZAV1";

inline constexpr Answer Answers[] = {
    {"GETSTP100000", "STP10"},    {"GETWAR100000", "WAR10154"}, {"GETALE100000", "ALE10191"},
    {"GETSWT100000", "SWT10121"}, {"GETSWT200000", "SWT20127"}, {"GETSWT300000", "SWT30116"},
    {"GETSST100000", "SST1111"},  {"GETREL100000", "REL1010"},
};

// The reply to a request; "NAK" for one the chain does not make.
inline std::string_view replyTo(std::string_view request) {
    for (const Answer& answer : Answers) {
        if (request == answer.request) {
            return answer.reply;
        }
    }
    return "NAK";
}

// The step for a reply, by its tag; nullptr for a reply the chain does not expect.
inline const Step* stepFor(std::string_view reply) {
    for (const Step& step : Steps) {
        if (reply.substr(0, step.tag.size()) == step.tag) {
            return &step;
        }
    }
    return nullptr;
}

} // namespace chain
