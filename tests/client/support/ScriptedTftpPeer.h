// A small TFTP server for link tests: serves scripted replies on loopback and records every request.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/UdpPeer.h"

namespace tamvik::test {

// One request as it reached the peer.
struct PeerRequest {
    std::uint16_t opcode = 0; // 1 read, 2 write
    std::string name;
    std::string mode;
    std::string blksize;            // the option's value text, empty without it
    std::vector<std::uint8_t> raw;  // the request datagram byte for byte
    std::vector<std::uint8_t> data; // write: the bytes received
    std::uint16_t clientPort = 0;   // source port of the request
};

// Serves one transfer at a time on 127.0.0.1 (or another loopback address), answering every
// request with an option acknowledgement of the block size asked for (512 without the option).
class ScriptedTftpPeer {
public:
    // Payload of a read; called on the peer's thread.
    using Reply = std::function<std::vector<std::uint8_t>(const PeerRequest&)>;
    // Error code to refuse a request with, or -1 to serve it.
    using Refusal = std::function<int(const PeerRequest&)>;

    explicit ScriptedTftpPeer(const std::string& ip = "127.0.0.1", std::uint16_t port = 0);
    ~ScriptedTftpPeer();
    ScriptedTftpPeer(const ScriptedTftpPeer&) = delete;
    ScriptedTftpPeer& operator=(const ScriptedTftpPeer&) = delete;

    std::uint16_t port() const { return socket_.port(); }
    void setReply(Reply reply);
    void setRefusal(Refusal refusal);
    // Datagrams sent from a finished read's transfer port right after its last acknowledgement.
    void setStrayAfterRead(int count);
    // Closes a read's transfer port as soon as its last block is out, before the client's
    // acknowledgement can reach it (a camera that ends the transfer early); closedEarly() counts the
    // ports so closed.
    void setCloseBeforeLastAck(bool on);
    int closedEarly() const { return closedEarly_; }

    std::vector<PeerRequest> requests() const;
    void clear();

private:
    void run();
    // The next datagram on a transfer port within the retransmission time, or nothing (at once when
    // the peer is to stop).
    std::optional<Datagram> await(UdpPeer& port);
    void serve(PeerRequest request, const Datagram& client);

    UdpPeer socket_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    Reply reply_;
    Refusal refusal_;
    int strays_ = 0;
    bool closeEarly_ = false;
    std::atomic<int> closedEarly_{0};
    std::vector<PeerRequest> requests_;
    std::thread thread_;
};

} // namespace tamvik::test
