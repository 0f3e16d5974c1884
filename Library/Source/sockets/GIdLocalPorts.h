// The local ports of TFTP transfer sockets: each camera takes them in turn, and a port stays out of
// that camera's use for a while after its last use.
#pragma once

#include "Sockets.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

// A TFTP server sends its answers, and its resends of them, to the port the request came from, for as
// long as its resend limit lets it (a camera resends for about 5 s after the client's last packet).
// A transfer that took a port on which an earlier transfer's server is still sending would take that
// server's packets for its own reply. Only that server's packets can be taken so: a transfer accepts
// its reply from its own camera's address alone and then receives on a socket connected to the
// camera's transfer port. So a port is held against one camera only, the one of the transfer that
// used it, for the hold time after its socket was bound and after the end of that transfer; a
// transfer to any other camera takes it at once. A port whose bind is refused (another socket has
// it) is passed over and held against no one.
//
// Each camera takes the ports of the list in turn from a place of its own, so that a port comes
// back to a camera only when its turn has gone round the list, and never within its hold. The list
// and the hold bound what one camera can have: a list of N ports gives it N / 10 ports a second
// with the hold of 10 s (2823 a second with the kernel's default range of 28232 ports, 10 a second
// with a range of 100 ports). Three quarters of the list go out at full speed (all but 100 ports of
// a list shorter than 400, half of one shorter than 200); while a camera holds more, its hand-outs
// slow to an even pace that spreads the ports still free over the time until its oldest hold ends,
// so that no caller waits long (about a millisecond at the default range, about 200 ms at 100
// ports) and the camera never runs dry. A client whose pool keeps a socket bound per pool client
// between transfers (the camera client keeps four) needs at least one port more than those sockets.
// Safe to use from several threads.
class GIdLocalPorts {
public:
    // How long a port stays out of its camera's use after its last use: twice a camera's resend window.
    static constexpr uint32_t kHoldMs = 10000;

    // The source's own time: monotonic, from an arbitrary start.
    class Clock {
    public:
        virtual ~Clock() = default;
        virtual std::chrono::nanoseconds Now() = 0;
        // Returns once Now() has reached the time.
        virtual void SleepUntil(std::chrono::nanoseconds time) = 0;
    };
    // The machine's steady clock.
    class SteadyClock : public Clock {
    public:
        std::chrono::nanoseconds Now() override;
        void SleepUntil(std::chrono::nanoseconds time) override;
    };

    // A camera's first place in the list (taken modulo its length), by its address.
    using StartOf = std::function<std::size_t(uint32_t camera)>;

    // Hands out the ports of the list, each camera from its own start, holding each for holdMs,
    // timed by the clock (the caller keeps it).
    GIdLocalPorts(std::vector<uint16_t> ports, uint32_t holdMs, Clock& clock, StartOf startOf);
    GIdLocalPorts(const GIdLocalPorts&) = delete;
    GIdLocalPorts& operator=(const GIdLocalPorts&) = delete;

    // The process's own source: the ports the kernel would choose from itself (its ephemeral range
    // without the reserved ports), each camera from a random place, with kHoldMs, on the steady clock.
    static GIdLocalPorts& Process();
    // The ports of the range without those in the reserved ranges, in ascending order.
    static std::vector<uint16_t> Usable(platform::sock::PortRange range,
                                        const std::vector<platform::sock::PortRange>& reserved);

    // The next port in turn for a transfer to the camera (its IPv4 address as GIdAddress keeps it)
    // that is not held against it. The calling thread sleeps as the camera's pace demands, and until
    // a hold ends when every port is held. The port is not held yet: Bound holds it. 0 when the list
    // is empty.
    uint16_t Take(uint32_t camera);
    // The port in turn after one whose bind was refused (another socket has it), without waiting for
    // the pace again.
    uint16_t TakeAnother(uint32_t camera);
    // A socket for a transfer to the camera is bound to the port now: the port is held against the
    // camera from now on. Nothing for a port not in the list.
    void Bound(uint16_t port, uint32_t camera);
    // The transfer to the camera on the port has ended (its last packet is sent): the port's hold
    // against the camera runs from now. Nothing for a port not in the list.
    void Ended(uint16_t port, uint32_t camera);
    // Milliseconds until the port's hold against the camera ends, rounded up; 0 when it has ended.
    uint32_t HoldLeft(uint16_t port, uint32_t camera);

    std::size_t Size() const { return ports.size(); }
    // The cameras with a hold that has not ended, or a taker waiting.
    std::size_t Cameras();

private:
    using Time = std::chrono::nanoseconds;
    // What one camera has of the list.
    struct Camera {
        std::size_t next = 0;                     // the place in the list its turn goes on from
        std::unordered_map<uint16_t, Time> until; // each port's hold
        Time lastUntil{};                         // the end of its last hold
        std::deque<Time> recent;                  // the ports bound within the last hold time
        Time lastSlot{};                          // when the last taker was let go
        unsigned waiting = 0;                     // takers between their call and their port
    };

    // Take, or without the pace TakeAnother.
    uint16_t Take(uint32_t camera, bool paced);
    Camera& Find(uint32_t camera, Time now);
    // Drops the cameras whose holds have all ended, once per hold time.
    void Sweep(Time now);
    // When the next taker of the camera may go: at once while it holds few enough of the list.
    Time Slot(Camera& camera, Time now) const;
    // The next port in turn not held against the camera, once there is one; the caller holds the
    // lock, which this releases while it sleeps.
    uint16_t Pick(std::unique_lock<std::mutex>& lock, Camera& camera);
    void Hold(uint16_t port, uint32_t camera, bool bound);

    const std::vector<uint16_t> ports;
    const Time hold;
    Clock& clock;
    const StartOf startOf;
    std::vector<bool> inList; // by port number
    std::unordered_map<uint32_t, Camera> cameras;
    Time nextSweep{};
    std::mutex mutex;
};
