// The socket stand-in: truncation, empty datagrams, select, dissolving an association, address texts.
#include <gtest/gtest.h>

#include "Sockets.h"

#include <fcntl.h>

#include <cstring>
#include <string>

namespace ps = platform::sock;

namespace {

ps::SockAddr loopback(std::uint16_t port)
{
    ps::SockAddrIn in{};
    in.sin_family = ps::kAfInet;
    in.sin_port = ps::hostToNet16(port);
    in.sin_addr = ps::hostToNet32(ps::kInAddrLoopback);
    ps::SockAddr out{};
    std::memcpy(&out, &in, sizeof in);
    return out;
}

// A UDP socket bound to an ephemeral port on 127.0.0.1.
struct Bound {
    ps::Socket s = ps::socket(ps::kAfInet, ps::kSockDgram, ps::kIpProtoUdp);
    std::uint16_t port = 0;
    // Binds to port 0, then reads the chosen port back with getSockName. A constructor cannot use
    // ASSERT, so failures are only recorded; if getSockName fails, local stays zeroed and port
    // stays 0.
    Bound()
    {
        ps::SockAddr a = loopback(0);
        EXPECT_EQ(ps::bind(s, &a, sizeof a), 0);
        ps::SockAddr local{};
        int len = sizeof local;
        EXPECT_EQ(ps::getSockName(s, &local, &len), 0);
        ps::SockAddrIn in{};
        std::memcpy(&in, &local, sizeof in);
        port = ps::netToHost16(in.sin_port);
    }
    ~Bound() { ps::closeSocket(s); }
    // The loopback address at the bound port, used as a destination for sendTo or connect.
    ps::SockAddr addr() const { return loopback(port); }
};

// Waits up to ms milliseconds, split into seconds and microseconds (1500 ms gives {1, 500000}).
// True only when select reports exactly one ready socket and that socket is s.
bool readable(ps::Socket s, int ms)
{
    ps::FdSet set{};
    ps::fdZero(set);
    ps::fdSet(s, set);
    ps::TimeVal tv{ms / 1000, (ms % 1000) * 1000};
    return ps::select(0, &set, nullptr, nullptr, &tv) == 1 && ps::fdIsSet(s, set);
}

} // namespace

// A second cleanup with nothing started must fail, so startup and cleanup are expected to pair.
TEST(PlatformSockets, StartupRecordsVersionAndSocketsCloseOnExec)
{
    ps::WsaData data{};
    ASSERT_EQ(ps::startup(ps::makeVersion(2, 2), &data), 0);
    EXPECT_EQ(ps::versionMajor(data.wVersion), 2);
    EXPECT_EQ(ps::versionMinor(data.wVersion), 2);
    EXPECT_EQ(ps::startedVersion(), ps::makeVersion(2, 2));
    Bound b;
    EXPECT_TRUE(::fcntl(b.s, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(ps::cleanup(), 0);
    EXPECT_EQ(ps::startedVersion(), 0);
    EXPECT_EQ(ps::cleanup(), ps::kSocketError);
}

// A 100-byte datagram is received into a 99-byte buffer. The receive must fail with
// message-too-long and still drop that datagram, so the following "ok" arrives next.
TEST(PlatformSockets, LongDatagramFailsWithMessageTooLongAndIsConsumed)
{
    Bound rx, tx;
    ps::SockAddr to = rx.addr();
    char big[100] = {};
    ASSERT_EQ(ps::sendTo(tx.s, big, sizeof big, 0, &to, sizeof to), 100);
    ASSERT_EQ(ps::sendTo(tx.s, "ok", 2, 0, &to, sizeof to), 2);
    ASSERT_TRUE(readable(rx.s, 1000));
    char small[99];
    EXPECT_EQ(ps::recv(rx.s, small, sizeof small, 0), ps::kSocketError);
    EXPECT_EQ(ps::lastError(), ps::errorMessageTooLong());
    // The long datagram is gone; the next one is read whole. A datagram of exactly the size fits.
    ASSERT_TRUE(readable(rx.s, 1000));
    // Asking for exactly 2 bytes shows that a datagram the same size as the buffer is not treated
    // as too long.
    EXPECT_EQ(ps::recv(rx.s, small, 2, 0), 2);
    EXPECT_EQ(std::string(small, 2), "ok");
}

// A zero-length datagram still counts as readable and still yields its sender, so a result of 0
// does not mean nothing arrived.
TEST(PlatformSockets, EmptyDatagramReadsAsZeroBytesWithItsSender)
{
    Bound rx, tx;
    ps::SockAddr to = rx.addr();
    ASSERT_EQ(ps::sendTo(tx.s, "", 0, 0, &to, sizeof to), 0);
    ASSERT_TRUE(readable(rx.s, 1000));
    char buf[8];
    ps::SockAddr from{};
    int len = sizeof from;
    EXPECT_EQ(ps::recvFrom(rx.s, buf, sizeof buf, 0, &from, &len), 0);
    ps::SockAddrIn in{};
    std::memcpy(&in, &from, sizeof in);
    EXPECT_EQ(ps::netToHost16(in.sin_port), tx.port);
    // 16 is the size of an IPv4 socket address, the sender length recvFrom reports.
    EXPECT_EQ(len, 16);
}

// A bound UDP socket is writable at once, so a zero timeout returns 1 without waiting.
TEST(PlatformSockets, SelectPollsWithZeroTimeoutAndReportsReadiness)
{
    Bound rx, tx;
    EXPECT_FALSE(readable(rx.s, 0));
    ps::FdSet w{};
    ps::fdSet(rx.s, w);
    ps::TimeVal zero{0, 0};
    EXPECT_EQ(ps::select(0, nullptr, &w, nullptr, &zero), 1);
    // A negative microsecond count is rejected as an error instead of being treated as a wait.
    ps::TimeVal negative{0, -1};
    EXPECT_EQ(ps::select(0, nullptr, &w, nullptr, &negative), ps::kSocketError);
    // Nothing blocks: a receive with nothing pending fails at once.
    char buf[4];
    EXPECT_EQ(ps::recv(rx.s, buf, sizeof buf, 0), ps::kSocketError);
}

TEST(PlatformSockets, ConnectingToAnyAddressPortZeroDissolvesTheAssociation)
{
    Bound rx, peer, stranger;
    ps::SockAddr p = peer.addr();
    ASSERT_EQ(ps::connect(rx.s, &p, sizeof p), 0);
    ps::SockAddr to = rx.addr();
    ASSERT_EQ(ps::sendTo(stranger.s, "x", 1, 0, &to, sizeof to), 1);
    // The wait is kept to 50 ms because nothing is expected to arrive.
    EXPECT_FALSE(readable(rx.s, 50)) << "a connected socket drops other senders";

    ps::SockAddrIn none{};
    none.sin_family = ps::kAfInet;
    ps::SockAddr any{};
    std::memcpy(&any, &none, sizeof none);
    ASSERT_EQ(ps::connect(rx.s, &any, sizeof any), 0);
    ASSERT_EQ(ps::sendTo(stranger.s, "y", 1, 0, &to, sizeof to), 1);
    ASSERT_TRUE(readable(rx.s, 1000));
    char c = 0;
    EXPECT_EQ(ps::recv(rx.s, &c, 1, 0), 1);
    EXPECT_EQ(c, 'y');
}

TEST(PlatformSockets, DottedAddressTexts)
{
    struct Case {
        const char* text;
        std::uint32_t host;
    } cases[] = {
        {"127.0.0.1", 0x7f000001u},
        {"192.168.001.010", 0xc0a8010au},
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xffffffffu},
        {"256.1.1.1", ps::kInAddrNone},
        {"1.2.3", ps::kInAddrNone},
        {"1.2.3.4.5", ps::kInAddrNone},
        {"", ps::kInAddrNone},
        {"a.b.c.d", ps::kInAddrNone},
        {"1.2.3.4 ", ps::kInAddrNone},
        {"-1.2.3.4", ps::kInAddrNone},
    };
    // inetAddr returns network order, so it is converted to host order before comparing. Leading
    // zeros read as decimal, so "001.010" gives 1 and 10.
    for (const Case& c : cases)
        EXPECT_EQ(ps::netToHost32(ps::inetAddr(c.text)), c.host) << c.text;
    // The text has no leading zeros, whatever form the address was parsed from.
    EXPECT_STREQ(ps::inetNtoa(ps::hostToNet32(0xc0a8010au)), "192.168.1.10");
}
