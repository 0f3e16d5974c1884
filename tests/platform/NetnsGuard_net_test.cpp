// Tests labelled net run in a private network namespace that holds only loopback.
#include <gtest/gtest.h>

#include "support/netns.h"

TEST(NetnsGuard, NetTestsRunInAPrivateNamespaceWithOnlyLoopback)
{
    TAMVIK_REQUIRE_NETNS();
    std::string links = tamvik::test::captureShell("ip -o link show | awk -F': ' '{print $2}'");
    EXPECT_EQ(links, "lo\n");
}
