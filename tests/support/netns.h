// Guards for tests that change network state: they may only run in a namespace made for them.
#pragma once

#include <string>

namespace tamvik::test {

// True when this process runs in a private network namespace made by scripts/netns-run (or by a
// fixture), never the machine's own.
bool inPrivateNetns();

// True when this process has a mount namespace other than PID 1's, as scripts/netns-run gives it
// (with an empty /run/netns and temporary folder of its own).
bool inPrivateMountNamespace();

// Message for GTEST_SKIP when inPrivateNetns() is false.
std::string netnsSkipReason();

// Runs a shell command, returns its exit status; output goes to the test's output.
int runShell(const std::string& command);

// Runs a shell command and returns what it printed on standard output.
std::string captureShell(const std::string& command);

} // namespace tamvik::test

// Skips the current test unless it runs in a private network namespace.
#define TAMVIK_REQUIRE_NETNS()                                                                               \
    do {                                                                                                     \
        if (!::tamvik::test::inPrivateNetns())                                                               \
            GTEST_SKIP() << ::tamvik::test::netnsSkipReason();                                               \
    } while (0)
