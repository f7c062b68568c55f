#include "Scratch.h"
#include "TableRunner.h"
#include "WinTests.h"

#include <cstdlib>
#include <string>
#include <vector>

// zav-win-tests [filter]      runs the tests whose names contain filter
// zav-win-tests hold|probe …  a second process some tests start
int main(int argc, char** argv) {
    // Started as the system profiler: leave a mark and end.
    if (const char* mark = std::getenv("ZAV_WIN_TEST_MARK"))
        return wintest::touchFile(mark) ? 0 : 1;
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "hold" || first == "probe")
        return childMain(argc, argv);

    std::vector<wintest::Test> tests;
    for (auto group : {runKeyTests, sysInfoTests, instanceMutexTests, settingsStoreTests}) {
        auto more = group();
        tests.insert(tests.end(), more.begin(), more.end());
    }
    return wintest::run(tests, first);
}
