// A scripted TFTP peer on loopback for the client's tests, each step of the exchange written out by the test.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

#include "support/Bytes.h"
#include "support/Packets.h"
#include "support/UdpPeer.h"
#include "support/Waits.h"

namespace tamvik::test {

// A peer script run in a thread: listen is the port the client sends its request to, transfer the
// server's transfer port, stranger a socket on 127.0.0.2.
class FakeTftpPeer {
public:
    FakeTftpPeer();
    ~FakeTftpPeer();

    uint16_t listenPort() const { return listen.port(); }
    void run(std::function<void(FakeTftpPeer&)> script);
    void join();

    // Receives the request on the listen socket and remembers the client's port.
    Bytes takeRequest();
    // Receives on the transfer socket (from the client); empty when nothing came in time.
    Bytes take(int timeoutMs = static_cast<int>(kAnswerDueMs));
    void reply(const Bytes& datagram) { transfer.sendTo(clientPort, datagram); }
    void replyFromListen(const Bytes& datagram) { listen.sendTo(clientPort, datagram); }
    void replyFromStranger(const Bytes& datagram) { stranger.sendTo(clientPort, datagram); }

    UdpPeer listen;
    UdpPeer transfer;
    UdpPeer stranger{"127.0.0.2"};
    uint16_t clientPort = 0;

private:
    std::thread thread_;
};

} // namespace tamvik::test
