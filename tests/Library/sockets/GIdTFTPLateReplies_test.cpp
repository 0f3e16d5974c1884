// Late packets of an earlier transfer never start the next one on the same client: each transfer
// sends its request from a port of its own, so what the servers of earlier transfers still send goes
// to ports that no transfer listens on any more.
//
// Every case runs two transfers on one client. While the second waits for the answer to its request,
// a server port of the first sends again what it would send to an unanswered client (to the port that
// the first request came from), and only then does the second request's own server answer. Whichever
// of the two the client answers serves it: the late one with "stale" data, the right one with "fresh".
#include <gtest/gtest.h>

#include "GException.h"
#include "GIdTFTPClient.h"
#include "GMemoryStream.h"
#include "support/FakeTftpPeer.h"
#include "support/Raised.h"
#include "support/UdpPeer.h"
#include "support/Waits.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace tamvik::test;
using namespace std::chrono_literals;

namespace {

// Its receive time-out is kAnswerDue wherever an answer is due; a first transfer that is to fail
// waits 100 ms for its data, once its server has answered the request.
class Client : public GIdTFTPClient {
public:
    explicit Client(uint16_t port)
    {
        SetHost("127.0.0.1");
        SetPort(port);
        SetBlockSize(8);
        SetTimeout(kAnswerDueMs);
    }
    bool shortAfterConnect = false;

protected:
    void DoConnected(uint8_t) override
    {
        if (shortAfterConnect)
            SetTimeout(100);
    }
};

// What a server port got from the client in the second transfer, and what it answered with.
struct Served {
    std::string got; // Put: the payload that reached it
    bool answered = false;
};

// The server side of the second transfer on one port: a Get is served the payload once the client
// acknowledges the option acknowledgement; a Put has its first block acknowledged.
Served serve(UdpPeer& port, bool put, const std::string& payload, std::chrono::milliseconds wait)
{
    Served served;
    const auto in = port.receive(wait);
    if (!in || in->bytes.size() < 4)
        return served;
    served.answered = true;
    if (put) {
        served.got.assign(in->bytes.begin() + 4, in->bytes.end());
        port.reply(*in, ackPacket(1));
    } else if (in->bytes == ackPacket(0)) {
        port.reply(*in, dataPacket(1, bytesOf(payload)));
        port.receive(wait);
    }
    return served;
}

void fill(GMemoryStream& s, const std::string& text)
{
    s.WriteString(text);
    s.SetPosition(0);
}

// True when a UDP socket can take the port on every address, as it can once no socket holds it.
bool portFree(uint16_t port)
{
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    const bool bound = ::bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
    ::close(s);
    return bound;
}

std::size_t openDescriptors()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

} // namespace

TEST(TftpLateReplies, NeverStartTheNextTransfer)
{
    struct Case {
        const char* what;
        bool put;
        // The first transfer's exchange; twin is a second server port answering the same request.
        std::function<void(FakeTftpPeer&, UdpPeer& twin)> first;
        bool firstFails;
        bool fromTwin; // the late packet comes from the twin, else from the first transfer's own port
        Bytes late;
    } cases[] = {
        {"a read request arrived twice: the twin's option acknowledgement comes after the client "
         "settled on the first, and again while the next read waits",
         false,
         [](FakeTftpPeer& p, UdpPeer& twin) {
             p.reply(oack("8"));
             EXPECT_EQ(p.take(), ackPacket(0));
             twin.sendTo(p.clientPort, oack("8"));
             p.reply(dataPacket(1, bytesOf("first")));
             EXPECT_EQ(p.take(), ackPacket(1));
         },
         false, true, oack("8")},
        {"the client gave a read up after the option acknowledgement; its server, missing the "
         "acknowledgement, sends the option acknowledgement again",
         false,
         [](FakeTftpPeer& p, UdpPeer&) {
             p.reply(oack("8"));
             EXPECT_EQ(p.take(), ackPacket(0));
         },
         true, false, oack("8")},
        {"a write ended; its server, lingering for a repeat of the last block, acknowledges it again", true,
         [](FakeTftpPeer& p, UdpPeer&) {
             p.reply(oack("8"));
             EXPECT_EQ(p.take(), dataPacket(1, bytesOf("first")));
             p.reply(ackPacket(1));
         },
         false, false, ackPacket(1)},
        {"a write request arrived twice: the twin acknowledges it after the client settled on the "
         "first, and again while the next write waits",
         true,
         [](FakeTftpPeer& p, UdpPeer& twin) {
             p.reply(oack("8"));
             EXPECT_EQ(p.take(), dataPacket(1, bytesOf("first")));
             twin.sendTo(p.clientPort, ackPacket(0));
             p.reply(ackPacket(1));
         },
         false, true, ackPacket(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTftpPeer peer;
        UdpPeer twin;
        UdpPeer fresh;
        Served late, right;
        peer.run([&](FakeTftpPeer& p) {
            p.takeRequest();
            const uint16_t firstPort = p.clientPort;
            c.first(p, twin);
            p.takeRequest();
            UdpPeer& lateFrom = c.fromTwin ? twin : p.transfer;
            lateFrom.sendTo(firstPort, c.late);
            std::this_thread::sleep_for(50ms);
            fresh.sendTo(p.clientPort, oack("8"));
            late = serve(lateFrom, c.put, "stale", 300ms);
            right = serve(fresh, c.put, "fresh", kAnswerDue);
        });
        Client client(peer.listenPort());
        client.shortAfterConnect = c.firstFails;
        client.SetMaxTimeouts(0);
        GMemoryStream first;
        fill(first, "first");
        const std::string message = c.put ? raised<GIdException>([&] { client.Put(first, "j_set"); })
                                          : raised<GIdException>([&] { client.Get("a", first); });
        EXPECT_EQ(message, c.firstFails ? "[GIdComponent] RECEIVE Timeout" : "(no exception)");

        client.shortAfterConnect = false;
        client.SetTimeout(kAnswerDueMs);
        GMemoryStream second;
        fill(second, c.put ? "second" : "");
        if (c.put)
            client.Put(second, "j_set");
        else
            client.Get("b", second);
        peer.join();
        EXPECT_FALSE(late.answered) << "the client answered the late packet";
        EXPECT_TRUE(right.answered);
        if (c.put)
            EXPECT_EQ(right.got, "second");
        else
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(second.GetMemory()), second.GetSize()),
                      "fresh");
    }
}

TEST(TftpLateReplies, EachTransferClosesThePortOfTheOneBefore)
{
    // Three reads on one client: when a request comes in, the port of the read before is free again,
    // and after the reads the client holds as many sockets as before them (one).
    constexpr int kReads = 3;
    FakeTftpPeer peer;
    std::vector<uint16_t> ports;
    std::vector<bool> earlierFree;
    peer.run([&](FakeTftpPeer& p) {
        for (int i = 0; i < kReads; ++i) {
            p.takeRequest();
            ports.push_back(p.clientPort);
            if (i > 0)
                earlierFree.push_back(portFree(ports[static_cast<std::size_t>(i) - 1]));
            p.reply(oack("8"));
            EXPECT_EQ(p.take(), ackPacket(0));
            p.reply(dataPacket(1, bytesOf("x")));
            EXPECT_EQ(p.take(), ackPacket(1));
        }
    });
    Client client(peer.listenPort());
    const std::size_t before = openDescriptors();
    for (int i = 0; i < kReads; ++i) {
        GMemoryStream read;
        client.Get("a", read);
    }
    peer.join();
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(earlierFree, std::vector<bool>(kReads - 1, true));
}
