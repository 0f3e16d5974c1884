// The pool's four TFTP clients take turns, and every transfer of theirs sends its request from a
// port that none of the transfers before it used.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <set>

#include "GException.h"
#include "GIdLocalPorts.h"
#include "support/LinkTestClient.h"
#include "support/UdpPeer.h"

using namespace tamvik::test;

TEST(PoolLocalPorts, ConsecutiveRegisterReadsShareNoPort)
{
    // Register reads of the newer protocol, one transfer each, to a camera that never answers: with
    // time-outs of 0 ms each read ends at once. Ports chosen by the kernel at random would meet
    // again by chance within a few hundred reads.
    const int reads = static_cast<int>(std::min<std::size_t>(4000, GIdLocalPorts::Process().Size() / 2));
    ASSERT_GT(reads, 1000) << "the ephemeral port range is too narrow for this test";
    StreamCallbacks callbacks;
    UdpPeer camera;
    LinkTestClient client(1);
    client.oldProtocol = 0;
    client.SetPoolPort(camera.port());
    client.SetTimeout(0);
    client.SetTransferTimeout(0);
    ASSERT_EQ(client.pool->Count(), 4u);

    std::set<std::uint16_t> ports;
    std::set<unsigned> poolClients;
    int repeated = 0;
    for (int i = 0; i < reads; ++i) {
        EXPECT_THROW(client.RegisterGet(static_cast<std::uint8_t>(i)), GIdETimeout);
        for (unsigned c = 0; c < client.pool->Count(); ++c)
            if (&client.pool->At(c) == &client.pool->Current())
                poolClients.insert(c);
        const auto request = camera.receive();
        ASSERT_TRUE(request) << "read " << i;
        repeated += ports.insert(request->port).second ? 0 : 1;
    }
    EXPECT_EQ(poolClients.size(), 4u) << "the reads took turns on the four pool clients";
    EXPECT_EQ(repeated, 0) << "requests sent from a port that an earlier one of the last " << reads
                           << " had used";
}
