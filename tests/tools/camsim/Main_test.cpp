// The camsim command line: its usage text, and cameras made from a template and listed.
#include <gtest/gtest.h>

#include <string>

#include "support/netns.h"

using tamvik::test::captureShell;

namespace {

// The path comes from the TAMVIK_BINARY_DIR macro, which the build must define; each test here
// runs this executable through a shell and reads what it prints.
const std::string kCamsim = std::string(TAMVIK_BINARY_DIR) + "/tools/camsim/camsim";

} // namespace

TEST(CamsimMain, AnUnknownOptionGetsTheUsageTextNamingEveryOption)
{
    // Redirecting 2>&1 puts the usage text into the captured output, and echoing $? afterwards
    // adds the exit status on a line of its own.
    const std::string out = captureShell(kCamsim + " --no-such-option 2>&1; echo status=$?");
    // Calling rfind at position 0 only tests for a prefix, so the usage line must be the very
    // first thing printed.
    EXPECT_EQ(out.rfind("usage: camsim ", 0), 0u) << out;
    EXPECT_NE(out.find("\nstatus=2\n"), std::string::npos) << out;
    for (const char* option : {"--config FILE", "--cameras N", "--set KEY=VALUE", "--emulator KEY=VALUE",
                               "--log", "--list-addresses", "--discover", "--to ADDRESS", "--timeout MS"})
        EXPECT_NE(out.find(option), std::string::npos) << option << " is missing from:\n" << out;
}

TEST(CamsimMain, CamerasFromATemplateCountUpAndAreListed)
{
    EXPECT_EQ(captureShell(kCamsim + " --set ip=10.9.0.254 --set model=2045 --cameras 3 --list-addresses"),
              "10.9.0.254\n10.9.0.255\n10.9.1.0\n");
    // Here --cameras is the last word and has no value, so the run must stop with status 2.
    const std::string refused = captureShell(kCamsim + " --set ip=10.9.0.1 --cameras 2>&1; echo status=$?");
    EXPECT_NE(refused.find("camsim: --cameras needs a value"), std::string::npos) << refused;
    EXPECT_NE(refused.find("status=2"), std::string::npos) << refused;
}
