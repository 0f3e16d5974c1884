// The local ports of TFTP transfer sockets: each camera takes them in turn, in the order its takers
// came and at a pace the list can keep, and a port stays out of that camera's use for a while after
// its last use.
#pragma once

#include "Sockets.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

// A TFTP server sends its answers, and its resends of them, to the port the request came from, for as
// long as its resend limit lets it (a camera resends for about 5 s after the client's last packet).
// A transfer that took a port on which an earlier transfer's server is still sending would take that
// server's packets for its own reply. Only that server's packets can be taken so: a transfer accepts
// its reply from its own camera's address alone and then receives on a socket connected to the
// camera's transfer port. So a port is held against one camera only, the one of the transfer that
// took it: from the moment it is taken until the hold time after the end of that transfer. A transfer
// to any other camera takes it at once.
//
// The rules, each kept in one place:
// - The guarantee (Holds): no port held against a camera is given to it, on any road: Take and
//   TakeAnother give only ports not held and hold them at once, so no two takers share one; the
//   kernel's choice is the camera's only through Claim, which refuses a held port.
// - The turn (Holds::NextFree): each camera goes round the list from a place of its own, past the
//   ports held against it, however far ahead the next free one lies: the camera never waits for a
//   hold while a port is free for it.
// - The queue (Serve, AwaitPort): one camera's takers get their ports in the order they came,
//   however many there are: a port that comes free is the first waiting taker's, and a taker that
//   finds every port held waits for the end of the hold that brings its own.
// - The pace (Slot): while the camera holds few enough ports its takers go at once; past that, the
//   ports still free and the one that the first hold to end gives back are spread evenly over the
//   time until that end, and a taker past the free ports goes by the queue. So the list never runs
//   dry and the waits stay even. A port whose bind is refused (another socket has it) is held no
//   more, and the next one comes without a second wait (TakeAnother).
// - The record's life (Inside, Sweep): a camera's record stays while a taker of it is inside Take,
//   TakeAnother or AwaitFirstEnd, a served one whose thread wakes late too, so no taker touches a
//   record that is gone; however a wait ends (an exception as well), its taker leaves the queue and
//   the counts before it returns.
// - Memory (Holds::Prune, Sweep): a camera's record keeps only the holds that have not ended and
//   gives back the room of a burst once its holds have ended; a camera without holds and without a
//   taker inside is forgotten at the next sweep, once per hold time.
//
// What a list of N ports gives, with the hold of 10 s, to transfers as short as register reads (a
// fraction of a millisecond; a port comes back 10 s after the end of its transfer, so longer
// transfers wait longer):
// - One camera has at most N / 10 ports a second, sustained: 2823 a second with the kernel's default
//   range of 28232 ports, 10 a second with a range of 100 ports. Other cameras are not counted.
// - The burst: a camera that held nothing takes N - K ports at full speed, K being the ports kept
//   back for the pace: K = N T 10 s / (T 10 s + 25 ms N), and a quarter of the list at the least, T
//   being the most takers that the camera had at once within the last hold (those waiting and those
//   whose transfers have not ended). So 21174 of the default range go at full speed for up to 23
//   takers at once, 20 of 100 ports for one taker and 5 for four.
// - The waits for the pace, the K ports kept back being spread evenly over the hold: no taker of a
//   queue of T takers of a camera waits more than
//   - T x 10 s / N + 25 ms when K counted those T takers (their transfers were still going as the
//     burst began, as transfers that take a while are), with fewer ports than takers as well:
//     125 ms for one taker and 425 ms for four at 100 ports, 32.025 s for 16 takers of 5 ports;
//   - T x (10 s / N + 25 ms) when it counted fewer (takers whose transfers end before the next one
//     comes are never there at once), K being still at least one taker's: 500 ms for four takers at
//     100 ports;
//   - and, K being a quarter of the list at the least, never more than T x 10 s / (N / 4) either:
//     1.42 ms a taker at the default range, whose even share is 0.35 ms a taker.
//   A taker waits longer only while the ports free for its camera are bound by other sockets: then
//   its transfer waits for the first hold to end (GIdTFTPClient).
// - Memory: each port a camera holds costs its record a few small entries, however long the camera
//   stays busy: 20 cameras read every 2 s hold five ports each, and their records less than 2 KB
//   each. A camera read once is forgotten within two hold times. After a burst the record keeps only
//   the index of its queue of ends: less than 16 KB an hour after the burst of the default range,
//   which took about 1.5 MB.
// A client whose pool keeps a socket bound per pool client between transfers (the camera client keeps
// four) needs at least one port more than those sockets. Safe to use from several threads.
class GIdLocalPorts {
public:
    // How long a port stays out of its camera's use after its last use: twice a camera's resend window.
    static constexpr uint32_t kHoldMs = 10000;
    // How much longer than its even share a queue of takers waits at most, right after a burst that
    // counted them.
    static constexpr std::chrono::milliseconds kQueueSlack{25};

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

    // A port for a transfer to the camera (its IPv4 address as GIdAddress keeps it): once the
    // camera's takers before this one have theirs and its pace lets this one go, the next port in
    // turn that is not held against it, held against it from now. 0 when the list is empty.
    uint16_t Take(uint32_t camera);
    // After Refused: the next port in turn not held against the camera, held from now, before the
    // camera's waiting takers and without waiting for the pace again.
    uint16_t TakeAnother(uint32_t camera);
    // The bind of a port taken for the camera was refused: it is held against the camera no more.
    void Refused(uint16_t port, uint32_t camera);
    // The kernel bound a transfer's socket to the port: true, and the port held against the camera
    // from now, unless it is held already (the socket must then not be used for the camera). True
    // for a port not in the list.
    bool Claim(uint16_t port, uint32_t camera);
    // The transfer to the camera on the port has ended (its last packet is sent): the port's hold
    // against the camera runs from now. Nothing for a port not in the list.
    void Ended(uint16_t port, uint32_t camera);
    // Returns once the first of the camera's holds has ended; at once when it holds nothing.
    void AwaitFirstEnd(uint32_t camera);
    // Milliseconds until the port's hold against the camera ends, rounded up; 0 when it has ended.
    uint32_t HoldLeft(uint16_t port, uint32_t camera);

    std::size_t Size() const { return ports.size(); }
    // The cameras with a hold that has not ended, or a taker inside Take, TakeAnother or
    // AwaitFirstEnd: the others are swept first, whenever the last sweep was.
    std::size_t Cameras();

private:
    using Time = std::chrono::nanoseconds;

    // The ports held against one camera, by their places in the list. A place is in use from its
    // hand-out until its transfer ends, and held until the time of its last stamp.
    class Holds {
    public:
        bool Contains(std::size_t place) const { return holds.count(place) != 0; }
        bool InUse(std::size_t place) const;
        // When the place's hold ends; only while it is held.
        Time Until(std::size_t place) const;
        std::size_t Count() const { return holds.size(); }
        // The places in use.
        std::size_t InUseCount() const { return inUse; }
        // When the first hold ends; only while Count() is not 0.
        Time FirstEnd() const { return End(1); }
        // When the nth hold to end (from 1) ends; only while n is from 1 to Count().
        Time End(std::size_t n) const;
        // A transfer has the place: in use, and held until the time.
        void Use(std::size_t place, Time until);
        // The place's transfer has ended: in use no more, and held until the time.
        void Release(std::size_t place, Time until);
        void Drop(std::size_t place);
        // Drops the holds that have ended by the time.
        void Prune(Time now);
        // The first place from the given one on, going round the list of the given size, that is not
        // held; only while Count() is below that size.
        std::size_t NextFree(std::size_t from, std::size_t size) const;

    private:
        struct Entry {
            Time until;
            bool inUse = false;
        };
        std::unordered_map<std::size_t, Entry> holds; // by place
        // (until, place) of each stamp of a hold, in the order of the times (holds are stamped at
        // the source's time plus the hold, which only grows); a stamp that a later one of its place
        // replaced, or whose hold was dropped, stays until it comes to the front.
        std::deque<std::pair<Time, std::size_t>> ends;
        std::map<std::size_t, std::size_t> runs; // the held places as runs: first -> last
        std::size_t inUse = 0;

        // Holds the place until the time: its entry, added not in use.
        Entry& Stamp(std::size_t place, Time until);
        bool Live(const std::pair<Time, std::size_t>& end) const;

        void AddToRuns(std::size_t place);
        void RemoveFromRuns(std::size_t place);
    };

    // A taker between its call and its port, in its camera's queue; it lives on the taker's stack.
    struct Taker {
        Time slot;         // when its pace lets it go
        uint16_t port = 0; // its port, once served
        Taker* next = nullptr;
    };

    // What one camera has of the list.
    struct Camera {
        std::size_t turn = 0; // the place its turn goes on from
        Holds holds;
        Time lastSlot{}; // when the last of its takers was let go, or is to be
        // Its takers waiting for their ports, in the order of their turns.
        Taker* first = nullptr;
        Taker* last = nullptr;
        std::size_t queued = 0;
        unsigned awaitingFirstEnd = 0; // its takers asleep in AwaitFirstEnd
        unsigned inside = 0;           // its takers inside Take, TakeAnother or AwaitFirstEnd (Inside)
        std::size_t peak = 1;          // the most takers it had at once, since peakSince
        Time peakSince{};
    };

    Camera& Find(uint32_t camera, Time now);
    // The camera's record when it has one, its ended holds dropped.
    Camera* Known(uint32_t camera, Time now);
    // Drops the cameras without holds or takers inside, once per hold time.
    void Sweep(Time now);
    // Counts the takers the camera has at once (its transfers and its waiting takers).
    void CountTakers(Camera& camera, Time now);
    // The ports kept back from the camera's burst for its pace.
    std::size_t Kept(const Camera& camera) const;
    // When the next taker of the camera may go.
    Time Slot(const Camera& camera, Time now) const;
    // The taker joins the camera's queue behind its others, or before them, or leaves it unserved.
    static void Queue(Camera& camera, Taker& taker);
    static void QueueFirst(Camera& camera, Taker& taker);
    static void Unqueue(Camera& camera, Taker& taker);
    // A taker inside one of the waits (GIdLocalPorts.cpp).
    class Inside;
    // The queued taker's wait for its port, which it returns once it is served; the caller holds the
    // lock, which this releases while it sleeps. However the wait ends, the taker is queued no more.
    uint16_t AwaitPort(std::unique_lock<std::mutex>& lock, Camera& camera, Taker& taker);
    // Gives the camera's first waiting takers, whose pace lets them go, the next ports in turn not
    // held against it, held from now, while there are such ports.
    void Serve(Camera& camera, Time now);
    // The place of the port in the list, or -1.
    std::ptrdiff_t PlaceOf(uint16_t port) const { return placeOf[port]; }

    const std::vector<uint16_t> ports;
    const Time hold;
    Clock& clock;
    const StartOf startOf;
    std::vector<int32_t> placeOf; // by port number
    std::unordered_map<uint32_t, Camera> cameras;
    Time nextSweep{};
    std::mutex mutex;
};
