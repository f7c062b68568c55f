/*
 * Runs a table of tests in order and prints their outcomes. Failed checks reach a test's result
 * only through one shared counter, which run() clears before the body and reads after it.
 */
#include "TableRunner.h"

#include <cstdio>
#include <exception>

namespace wintest {
namespace {
int failuresInTest = 0;
}

void fail(const std::string& what, std::source_location where) {
    ++failuresInTest;
    std::printf("    %s:%u: %s\n", where.file_name(), static_cast<unsigned>(where.line()),
                what.c_str());
}

int run(std::span<const Test> tests, std::string_view filter) {
    int passed = 0;
    int failed = 0;
    for (const Test& test : tests) {
        if (!filter.empty() && std::string_view(test.name).find(filter) == std::string_view::npos)
            continue;
        failuresInTest = 0;
        try {
            test.body();
        } catch (const std::exception& e) {
            // The place printed is this line, not that of the throw.
            fail(std::string("exception: ") + e.what(), std::source_location::current());
        }
        std::printf("%s %s\n", failuresInTest == 0 ? "PASS" : "FAIL", test.name);
        std::fflush(stdout);
        (failuresInTest == 0 ? passed : failed)++;
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    // A filter that matches no test gives 0 passed and so exit code 1.
    return failed == 0 && passed > 0 ? 0 : 1;
}

} // namespace wintest
