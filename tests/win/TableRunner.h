#pragma once

#include <functional>
#include <source_location>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

// A small runner for plain C++ tests: each test is a named function in a table; a
// failed check records its place and the test goes on, so one run shows every
// difference. main() hands the table to run(), which prints one line per test and
// "N passed, N failed" at the end.
namespace wintest {

struct Test {
    const char* name;
    std::function<void()> body;
};

void fail(const std::string& what, std::source_location where);

inline void check(bool condition, std::string_view what,
                  std::source_location where = std::source_location::current()) {
    if (!condition)
        fail(std::string(what), where);
}

template <class Actual, class Expected>
void checkEqual(const Actual& actual, const Expected& expected, std::string_view what,
                std::source_location where = std::source_location::current()) {
    if (actual == expected)
        return;
    std::ostringstream text;
    text << what << ": got [" << actual << "], expected [" << expected << "]";
    fail(text.str(), where);
}

// Runs every test whose name contains filter (all when empty); the exit code is the
// number of failed tests, capped at 1.
int run(std::span<const Test> tests, std::string_view filter = {});

} // namespace wintest
