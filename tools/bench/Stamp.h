#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// Time stamps the bench scripts line up with bash's $EPOCHREALTIME: seconds since
// the epoch with six decimals, so a script can subtract a time it took itself.
namespace stamp {

std::string now();

// How far a moment given the same way (seconds since the epoch) lies ahead; nullopt
// when none is given (0) or it has passed.
std::optional<std::chrono::steady_clock::duration> ahead(double epochSeconds);

// One line "<when> <word> <text>" on standard output, flushed at once so a script
// can follow it while the tool runs. The time is taken by the caller, so that the
// line's own cost does not end up inside what it measures.
void line(const std::string& when, std::string_view word, std::string_view text = {});

// The bytes as one log line: printable ASCII as it is, a backslash doubled, every
// other byte as \xHH.
std::string escaped(std::string_view bytes);

} // namespace stamp
