// A scripted TFTP peer on loopback for tests: plain POSIX sockets, each step written out by the test.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/Bytes.h"

namespace tamvik::test {

// RRQ/WRQ as our client writes them: 0, opcode, name, 0, "netascii", 0, "blksize", 0, size, 0.
Bytes request(uint8_t opcode, const std::string& name, const std::string& blockSize);
Bytes oack(const std::string& value);
Bytes dataPacket(uint32_t block, const Bytes& payload);
Bytes ackPacket(uint32_t block);
Bytes errorPacket(uint16_t code, const std::string& text);
// Payload bytes that hold no line-end characters (0x0A, 0x0D).
Bytes patternBytes(size_t n, uint32_t seed = 1);

// One UDP socket bound to an address of 127.0.0.0/8 and an ephemeral port.
class PeerSocket {
public:
    explicit PeerSocket(const char* address = "127.0.0.1");
    ~PeerSocket();
    PeerSocket(const PeerSocket&) = delete;
    PeerSocket& operator=(const PeerSocket&) = delete;

    uint16_t port() const { return port_; }
    // Next datagram, or false after timeoutMs; from is the sender's port.
    bool receive(Bytes& out, uint16_t& from, int timeoutMs = 2000);
    // True when nothing arrives within timeoutMs.
    bool silent(int timeoutMs);
    void sendTo(uint16_t port, const Bytes& datagram);

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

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
    Bytes take(int timeoutMs = 2000);
    void reply(const Bytes& datagram) { transfer.sendTo(clientPort, datagram); }
    void replyFromListen(const Bytes& datagram) { listen.sendTo(clientPort, datagram); }
    void replyFromStranger(const Bytes& datagram) { stranger.sendTo(clientPort, datagram); }

    PeerSocket listen;
    PeerSocket transfer;
    PeerSocket stranger{"127.0.0.2"};
    uint16_t clientPort = 0;

private:
    std::thread thread_;
};

} // namespace tamvik::test
