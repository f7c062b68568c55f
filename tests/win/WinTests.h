#pragma once

#include "TableRunner.h"

#include <vector>

// The test groups; main.cpp puts them into one table.
std::vector<wintest::Test> runKeyTests();
std::vector<wintest::Test> sysInfoTests();
std::vector<wintest::Test> instanceMutexTests();
std::vector<wintest::Test> settingsStoreTests();

// Roles of this program when a test starts it as a second process; the exit code
// is the answer.
int childMain(int argc, char** argv);
