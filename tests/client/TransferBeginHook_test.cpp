// What an earlier transfer left on a pool client's socket never fails the next transfer there: the
// transfer-begin hook clears it, a pending error about a closed port included.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/LinkTestClient.h"
#include "support/ScriptedTftpPeer.h"

using tamvik::test::ScriptedTftpPeer;

namespace {

std::atomic<ScriptedTftpPeer*> gatePeer{nullptr};

// Holds each received block back until the peer has closed the port it came from, so that the
// acknowledgement reaches a closed port and earns an ICMP port unreachable.
void waitForTheClose(std::int32_t, std::int32_t, std::int32_t)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (gatePeer.load()->closedEarly() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

TEST(TransferBeginHook, ClearsTheErrorOfAPortClosedBeforeTheLastAcknowledgement)
{
    tamvik::test::StreamCallbacks callbacks;
    ScriptedTftpPeer peer;
    tamvik::test::LinkTestClient client(7);
    client.SetPoolPort(peer.port());
    client.oldProtocol = 0;
    peer.setReply([](const tamvik::test::PeerRequest& r) {
        return r.name == "getreg?page=0;reg=9;" ? std::vector<std::uint8_t>{0x0A, 0x0B}
                                                : std::vector<std::uint8_t>{0x12, 0x34};
    });

    // Pool client 1: the camera closes the transfer port before the last acknowledgement arrives,
    // which leaves "connection refused" pending on that client's socket.
    peer.setCloseBeforeLastAck(true);
    gatePeer = &peer;
    PacketHook = waitForTheClose;
    EXPECT_EQ(client.RegisterGet(1), 0x1234u);
    PacketHook = nullptr;
    peer.setCloseBeforeLastAck(false);
    ASSERT_EQ(peer.closedEarly(), 1);

    for (int i = 0; i < 3; ++i)
        client.RegisterGet(2); // pool clients 2, 3 and 0
    // back on pool client 1
    EXPECT_EQ(client.RegisterGet(9), 0x0A0Bu);
}
