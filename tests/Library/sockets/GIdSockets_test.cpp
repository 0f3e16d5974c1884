// The socket layer: time-outs, addresses, select, receive edge cases, and where sockets are reset.
#include <gtest/gtest.h>

#include "GException.h"
#include "GIdUDPClient.h"
#include "Sockets.h"
#include "support/FakeTftpPeer.h"
#include "support/Raised.h"

#include <cerrno>
#include <string>

using namespace tamvik::test;
namespace ps = platform::sock;

namespace {

// The local port of a socket (0 while it has none).
uint16_t localPort(const GIdComponent& c)
{
    // Reads the port from whatever socket the component holds at the time of the call, so a check
    // after a reset sees the replacement socket, not the old one.
    return ps::localPort(c.GetSocket());
}

// A client pointed at a loopback peer; its first datagram gives it a local port.
class Client : public GIdUDPClient {
public:
    // The default 50 ms keeps the time-outs the cases wait for short. Cases set resets back to 0
    // after constructing, so only the resets made by the case itself are counted.
    explicit Client(uint16_t port, uint32_t timeoutMs = 50)
    {
        SetHost("127.0.0.1");
        SetPort(port);
        SetReceiveTimeout(timeoutMs);
    }
    // When set, every wait to send reports the time running out, as a socket that cannot send at once.
    bool sendBlocked = false;
    // Counts every call to Reset, including calls the base classes make through the virtual
    // function.
    int resets = 0;
    // Counts the call and then delegates, so the socket is still replaced as usual.
    void Reset() override
    {
        ++resets;
        GIdUDPClient::Reset();
    }
    // With sendBlocked set, a send wait raises the same text the base gives when a send wait runs
    // out, without waiting. Receive waits and unblocked sends go to the base unchanged.
    GIdTimeout Select(bool forSend, GIdTimeout timeout) override
    {
        if (forSend && sendBlocked)
            throw GIdETimeout("[GIdComponent] SEND Timeout");
        return GIdUDPClient::Select(forSend, timeout);
    }
};

} // namespace

// Worked cases: 1500 ms splits into 1 s and 500000 µs. The largest uint32_t, 4294967295 ms, splits
// into 4294967 s and 295000 µs, and GetMilliseconds gives the same count back even at the top of
// the range.
TEST(GIdTimeout, MillisecondsSplitIntoSecondsAndMicroseconds)
{
    struct Case {
        uint32_t ms;
        int32_t sec, usec;
    } cases[] = {
        {0, 0, 0}, {999, 0, 999000}, {1000, 1, 0}, {1500, 1, 500000}, {4294967295u, 4294967, 295000}};
    for (const Case& c : cases) {
        GIdTimeout t(c.ms);
        EXPECT_EQ(t.tv_sec, c.sec) << c.ms;
        EXPECT_EQ(t.tv_usec, c.usec) << c.ms;
        EXPECT_EQ(t.GetMilliseconds(), c.ms);
    }
    GIdTimeout t;
    t.SetMilliseconds(250);
    EXPECT_EQ(t.tv_usec, 250000);
}

// The static_assert keeps the address at 16 bytes, the size of an IPv4 socket address.
TEST(GIdAddress, NewAddressSpecialKindsAndTexts)
{
    GIdAddress a;
    EXPECT_EQ(std::string(a.ToString().c_str()), "255.255.255.255:0");
    EXPECT_EQ(a.sin_family, ps::kAfInet);
    static_assert(sizeof(GIdAddress) == 16);

    struct Case {
        int kind;
        const char* text;
    } cases[] = {{0, "255.255.255.255:0"}, {1, "0.0.0.0:69"}, {2, "127.0.0.1:69"}, {3, "255.255.255.255:69"}};
    for (const Case& c : cases) {
        GIdAddress b;
        b.SetIp("10.1.2.3");
        b.SetPort(69);
        b.SetSpecial(c.kind);
        EXPECT_EQ(std::string(b.ToString().c_str()), c.text) << c.kind;
    }
    // Kinds above 3 are refused with GIdEAddress and flag 1, and the address is not touched.
    try {
        a.SetSpecial(4);
        ADD_FAILURE() << "kind 4 accepted";
    } catch (const GIdEAddress& e) {
        EXPECT_STREQ(e.what(), "[GIdBase] bad address");
        EXPECT_EQ(e.flag(), 1);
    }

    // Leading zeros are read as decimal, so 001.010 becomes 1.10. The port is stored in network
    // order, while GetPort returns it in host order.
    a.SetIp("192.168.001.010");
    a.SetPort(6969);
    EXPECT_EQ(std::string(a.GetIpText().c_str()), "192.168.1.10");
    EXPECT_EQ(a.sin_port, ps::hostToNet16(6969)) << "stored in network order";
    EXPECT_EQ(a.GetPort(), 6969);
    a.SetIp("not an address");
    EXPECT_EQ(std::string(a.GetIpText().c_str()), "255.255.255.255");
}

// The startup singleton and the platform layer must both report version 2.2.
TEST(GIdStartup, SocketLibraryStartedWithVersion22)
{
    EXPECT_EQ(GIdBase::WinDllInit::Instance().major, 2);
    EXPECT_EQ(GIdBase::WinDllInit::Instance().minor, 2);
    EXPECT_EQ(ps::startedVersion(), ps::makeVersion(2, 2));
}

// A zero time-out only polls, so an empty socket raises the receive time-out at once. Once the
// socket is closed, Select raises a plain GIdException with code 0 instead.
TEST(GIdComponent, SelectTimesOutAtOnceOnAPollAndNeedsASocket)
{
    GIdUDPBase udp;
    char buffer[8];
    EXPECT_EQ(raised<GIdETimeout>([&] { udp.ReceiveBuffer(buffer, sizeof buffer, GIdTimeout(0)); }),
              "[GIdComponent] RECEIVE Timeout");
    udp.CloseSocket();
    try {
        udp.Select(false, GIdTimeout(0));
        ADD_FAILURE() << "no exception";
    } catch (const GIdETimeout&) {
        ADD_FAILURE() << "a missing socket is no time-out";
    } catch (const GIdException& e) {
        EXPECT_STREQ(e.what(), "[GIdComponent] invalid socket");
        EXPECT_EQ(e.code(), 0);
    }
    // Reset gives a closed component a working socket again.
    udp.Reset();
    EXPECT_NE(udp.GetSocket(), ps::kInvalidSocket);
}

// The calls are qualified with GIdUDPBase, which skips the client's overrides; those overrides
// reset the socket on a time-out. The suffix shows which overload raised: .0 for the one that
// reports the sender, .1 for the one that does not.
TEST(GIdUDPBase, ZeroLengthDatagramReadsAsATimeout)
{
    UdpPeer peer;
    Client client(peer.port());
    char buffer[8];
    for (bool withSender : {false, true}) {
        // Sending first gives the client a local port. The peer reads that port from the datagram
        // and answers to it.
        client.SendBuffer("x", 1);
        auto got = peer.receive();
        ASSERT_TRUE(got);
        const uint16_t from = got->port;
        peer.sendTo(from, Bytes{});
        GIdAddress sender;
        std::string message = raised<GIdETimeout>([&] {
            if (withSender)
                client.GIdUDPBase::ReceiveBuffer(buffer, sizeof buffer, sender, GIdTimeout(1000));
            else
                client.GIdUDPBase::ReceiveBuffer(buffer, sizeof buffer, GIdTimeout(1000));
        });
        EXPECT_EQ(message, withSender ? "[GIdUDPBase] ReceiveBuffer().0" : "[GIdUDPBase] ReceiveBuffer().1");
    }
}

TEST(GIdUDPBase, DatagramLongerThanTheBufferIsAReceiveFailure)
{
    UdpPeer peer;
    // Every receive in this case expects data, so it gets a long time-out.
    Client client(peer.port(), 1000);
    client.SendBuffer("x", 1);
    auto got = peer.receive();
    ASSERT_TRUE(got);
    const uint16_t from = got->port;
    char buffer[8];
    for (bool withSender : {false, true}) {
        peer.sendTo(from, Bytes(9, 'a'));
        try {
            GIdAddress sender;
            if (withSender)
                client.GIdUDPBase::ReceiveBuffer(buffer, sizeof buffer, sender, GIdTimeout(1000));
            else
                client.GIdUDPBase::ReceiveBuffer(buffer, sizeof buffer, GIdTimeout(1000));
            ADD_FAILURE() << "no exception";
        } catch (const GIdETimeout&) {
            ADD_FAILURE() << "no time-out";
        } catch (const GIdException& e) {
            // An oversized datagram is a failure, not a time-out. The message ends with the
            // overload suffix and the error number, and the code carries EMSGSIZE with flag 0.
            EXPECT_EQ(std::string(e.what()), std::string("[GIdUDPBase] ReceiveBuffer failed.") +
                                                 (withSender ? "0" : "1") + ", code " +
                                                 std::to_string(EMSGSIZE));
            EXPECT_EQ(e.code(), EMSGSIZE);
            EXPECT_EQ(e.flag(), 0);
        }
    }
    // A datagram of exactly the buffer's size fits.
    peer.sendTo(from, Bytes(8, 'b'));
    EXPECT_EQ(client.ReceiveBuffer(buffer, sizeof buffer), 8);
}

TEST(GIdUDPBase, ReceiveStringEndsThePacketBufferWithAZeroByte)
{
    UdpPeer peer;
    Client client(peer.port());
    client.SendBuffer("x", 1);
    auto got = peer.receive();
    ASSERT_TRUE(got);
    const uint16_t from = got->port;
    peer.sendTo(from, bytesOf("abc"));
    EXPECT_EQ(client.ReceiveString(GIdTimeout(1000)), "abc");
    // The three received bytes plus the added zero at index 3 give a size and position of 4. The
    // capacity stays at 16384 whatever the packet's length.
    EXPECT_EQ(client.PacketBuffer()->GetSize(), 4u);
    EXPECT_EQ(client.PacketBuffer()->GetPosition(), 4u);
    EXPECT_EQ(client.PacketBuffer()->GetMemory()[3], 0);
    EXPECT_EQ(client.PacketBuffer()->GetCapacity(), 16384u);
}

TEST(GIdUDPClient, SocketsAreResetExactlyWhereTheTimeoutsAndPeerChangesSay)
{
    UdpPeer peer;
    Client client(peer.port());
    char buffer[8];
    client.SendBuffer("x", 1);
    const uint16_t port = localPort(client);
    ASSERT_NE(port, 0);
    client.resets = 0;

    // Receive without the sender: the time-out passes unchanged, socket and port stay.
    EXPECT_EQ(raised<GIdETimeout>([&] { client.ReceiveBuffer(buffer, sizeof buffer); }),
              "[GIdComponent] RECEIVE Timeout");
    EXPECT_EQ(client.resets, 0);
    EXPECT_EQ(localPort(client), port);
    // The association stays too: a connected socket still hears its peer after the time-out.
    GIdAddress peerAddress;
    peerAddress.SetSpecial(2);
    peerAddress.SetPort(peer.port());
    // Loopback address with the peer's port: the socket is now associated with the peer.
    client.Connect(peerAddress);
    EXPECT_THROW(client.ReceiveBuffer(buffer, sizeof buffer), GIdETimeout);
    peer.sendTo(port, bytesOf("hi"));
    EXPECT_EQ(client.ReceiveBuffer(buffer, sizeof buffer), 2);
    EXPECT_EQ(client.resets, 0);

    // Receive with the sender: the time-out resets the socket first.
    GIdAddress sender;
    EXPECT_EQ(raised<GIdETimeout>([&] { client.ReceiveBuffer(buffer, sizeof buffer, sender); }),
              "[GIdUDPClient] ReceiveBuffer(127.0.0.1:" + std::to_string(peer.port()) +
                  ") socket reset, [GIdComponent] RECEIVE Timeout");
    // The overload that reports the sender resets the socket before it passes on the time-out. The
    // new socket has no port until its next send.
    EXPECT_EQ(client.resets, 1);
    EXPECT_EQ(localPort(client), 0) << "a new socket";

    // Send to the peer that cannot start at once: reset, then the composed time-out.
    client.sendBlocked = true;
    EXPECT_EQ(raised<GIdETimeout>([&] { client.SendBuffer("x", 1); }),
              "[GIdUDPClient] SendBuffer() to 127.0.0.1:" + std::to_string(peer.port()) +
                  " socket reset, [GIdComponent] SEND Timeout");
    EXPECT_EQ(client.resets, 2);
    // The same time-out straight from the base send (to an address) resets nothing.
    EXPECT_THROW(client.SendBufferTo(peerAddress, "x", 1, GIdTimeout(0)), GIdETimeout);
    EXPECT_EQ(client.resets, 2);
    client.sendBlocked = false;

    // A send failure with an error number on the associated socket resets it (here: no association).
    client.SendBuffer("x", 1);
    ASSERT_NE(localPort(client), 0);
    std::string message = raised<GIdException>([&] { client.GIdUDPBase::SendBuffer("x", 1, GIdTimeout(0)); });
    EXPECT_EQ(message.rfind("[GIdUDPBase] SendBuffer(", 0), 0u) << message;
    EXPECT_NE(message.find(", 1, 0) SOCKET_ERROR " + std::to_string(EDESTADDRREQ)), std::string::npos)
        << message;
    EXPECT_EQ(client.resets, 3);
    EXPECT_EQ(localPort(client), 0);

    // Connect failures reset nothing.
    GIdAddress bad;
    // An unknown address family makes the connect fail.
    bad.sin_family = 99;
    EXPECT_EQ(raised<GIdException>([&] { client.Connect(bad); }), "connect failed!");
    EXPECT_EQ(client.resets, 3);
}

TEST(GIdUDPClient, HostAndPortRecreateTheSocketOnlyWhenTheTextOrPortChanges)
{
    Client client(9);
    client.resets = 0;
    struct Step {
        const char* host;
        int resets;
    } steps[] = {// the same address in another text recreates it, compared with the current dotted text
                 {"192.168.1.10", 1},
                 {"192.168.1.10", 1},
                 {"192.168.001.010", 2},
                 {"192.168.1.10", 2},
                 {"192.168.001.010", 3}};
    for (const Step& s : steps) {
        client.SetHost(std::string(s.host));
        EXPECT_EQ(client.resets, s.resets) << s.host;
    }
    EXPECT_EQ(std::string(client.GetIpText().c_str()), "192.168.1.10");
    // Only the first SetPort changes the port, so the two calls add one reset between them (count
    // 4).
    client.SetPort(69);
    client.SetPort(69);
    EXPECT_EQ(client.resets, 4);
    EXPECT_EQ(std::string(client.ToString().c_str()), "192.168.1.10:69");
}

TEST(GIdComponent, RaisingHelpersByKind)
{
    // Kinds 0 and 2 raise fixed texts and ignore the given message. Kind 1 raises a time-out
    // carrying that message.
    EXPECT_EQ(raised<GIdEBroadcast>([] { GIdComponent::ThrowByKind(0, "unused"); }), "broadcast failed");
    EXPECT_EQ(raised<GIdETimeout>([] { GIdComponent::ThrowByKind(1, "late"); }), "late");
    EXPECT_EQ(raised<GIdEClosedGracefully>([] { GIdComponent::ThrowByKind(2, "x"); }),
              "[GIdBase] closed gracefully");
    // Any other kind raises a plain GIdException whose code is the platform's last error. That
    // error is set here so the code can be checked.
    ps::setLastError(EBADF);
    try {
        GIdComponent::ThrowByKind(7, "other");
    } catch (const GIdETimeout&) {
        ADD_FAILURE();
    } catch (const GIdException& e) {
        EXPECT_STREQ(e.what(), "other");
        EXPECT_EQ(e.code(), EBADF);
        EXPECT_EQ(e.flag(), 0);
    }
    try {
        // ThrowError carries the given code through unchanged.
        GIdComponent::ThrowError("coded", 10060);
    } catch (const GIdException& e) {
        EXPECT_EQ(e.code(), 10060);
    }
}
