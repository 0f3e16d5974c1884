// The local ports that new transfer sockets are bound to: handed out in turn, and each kept out of
// use for a while after its last use.
#pragma once

#include "Clock.h"
#include "Sockets.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

// A TFTP server sends its answers, and its resends of them, to the port the request came from, for as
// long as its resend limit lets it (a camera resends for about 5 s after the client's last packet).
// A transfer that takes a port on which an earlier transfer's server is still sending would take that
// server's packets for its own reply. So the ports go round in turn: the next socket takes the port
// after the last one's, and a port comes back only after every other port of the list has been
// handed out, and never sooner than the hold time after its last use (its hand-out, or the close of
// the socket bound to it). A process that needs ports faster than the list and the hold allow (28232
// ports and 10 s: more than 2800 transfers a second, far beyond what a camera link sees) waits for
// the next port's hold to end. Safe to use from several threads.
class GIdLocalPorts {
public:
    // How long a port stays out of use after its last use: twice a camera's resend window.
    static constexpr uint32_t kHoldMs = 10000;

    // Hands out the ports of the list in turn from position start (taken modulo the list's length),
    // timing the hold with the clock (the caller keeps it).
    GIdLocalPorts(std::vector<uint16_t> ports, std::size_t start, uint32_t holdMs, platform::Clock& clock);
    GIdLocalPorts(const GIdLocalPorts&) = delete;
    GIdLocalPorts& operator=(const GIdLocalPorts&) = delete;

    // The process's own source: the ports the kernel would choose from itself (its ephemeral range
    // without the reserved ports), from a random position, with kHoldMs, timed by the program's
    // clock (platform::clock(), as it stands at each call).
    static GIdLocalPorts& Process();
    // The ports of the range without those in the reserved ranges, in ascending order.
    static std::vector<uint16_t> Usable(platform::sock::PortRange range,
                                        const std::vector<platform::sock::PortRange>& reserved);
    // To be called right before a socket is closed: the process's source holds its local port from
    // now on. Nothing for a socket without a port, or once the process's source is gone at exit.
    static void Closing(platform::sock::Socket socket);

    // Binds the socket to 0.0.0.0 and the next port in turn. A port that another socket holds is
    // passed over for the one after it; when every port of the list is refused so, or the list is
    // empty, or a bind fails for another reason, the kernel chooses the port (port 0). Returns the
    // result of that last bind: 0, or kSocketError with the last error set.
    int Bind(platform::sock::Socket socket);

    // One hand-out: the port and its place in the list.
    struct Lease {
        uint16_t port = 0;
        std::size_t slot = 0;
        uint32_t since = 0;
    };
    // The next port in turn, once its hold has ended (the calling thread sleeps until then); port 0
    // when the list is empty.
    Lease Take();
    // Gives back a port taken but not used (its bind was refused): its hold is as before the Take.
    void Untake(const Lease& lease);
    // The port's socket is closed now: its hold starts again. Nothing for a port not in the list.
    void Release(uint16_t port);
    // Milliseconds until the port's hold ends; 0 when it has ended or the port is not in the list.
    uint32_t HoldLeft(uint16_t port);

    std::size_t Size() const { return slots.size(); }

private:
    struct Slot {
        uint16_t port = 0;
        bool used = false;  // handed out at least once
        uint32_t since = 0; // tick count of the last use
        // used and since as they were before the last hand-out, for Untake
        bool usedBefore = false;
        uint32_t sinceBefore = 0;
    };
    // The slot of a port, or nullptr; the caller holds the lock.
    Slot* Find(uint16_t port);
    // Milliseconds of the slot's hold left at the tick count now.
    uint32_t Left(const Slot& slot, uint32_t now) const;

    std::vector<Slot> slots;
    std::vector<std::pair<uint16_t, std::size_t>> byPort; // (port, slot), ascending
    std::size_t next;
    const uint32_t holdMs;
    platform::Clock& clock;
    std::mutex mutex;
};
