// Local ports for transfer sockets: in turn for each camera, held against it after each use.
#include "GIdLocalPorts.h"

#include <algorithm>
#include <random>
#include <thread>
#include <utility>

namespace ps = platform::sock;

std::chrono::nanoseconds GIdLocalPorts::SteadyClock::Now()
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

void GIdLocalPorts::SteadyClock::SleepUntil(std::chrono::nanoseconds time)
{
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(time)));
}

GIdLocalPorts::GIdLocalPorts(std::vector<uint16_t> list, uint32_t holdMs, Clock& timer, StartOf start)
    : ports(std::move(list)), hold(std::chrono::milliseconds(holdMs)), clock(timer),
      startOf(std::move(start)), inList(65536, false)
{
    for (const uint16_t port : ports)
        inList[port] = true;
}

GIdLocalPorts& GIdLocalPorts::Process()
{
    struct ProcessPorts {
        SteadyClock clock;
        std::mt19937_64 random{std::random_device{}()};
        std::mutex randomMutex;
        GIdLocalPorts ports{Usable(ps::ephemeralPortRange(), ps::reservedPorts()), kHoldMs, clock,
                            [this](uint32_t) {
                                // From a random place, so that neither another camera nor a program
                                // started again soon after walks the same ports in the same order.
                                std::lock_guard lock(randomMutex);
                                return static_cast<std::size_t>(random());
                            }};
    };
    static ProcessPorts source;
    return source.ports;
}

std::vector<uint16_t> GIdLocalPorts::Usable(ps::PortRange range, const std::vector<ps::PortRange>& reserved)
{
    std::vector<uint16_t> ports;
    for (uint32_t port = range.first; port != 0 && port <= range.last; ++port) {
        bool kept = false;
        for (const ps::PortRange& r : reserved)
            kept = kept || (port >= r.first && port <= r.last);
        if (!kept)
            ports.push_back(static_cast<uint16_t>(port));
    }
    return ports;
}

uint16_t GIdLocalPorts::Take(uint32_t camera)
{
    if (ports.empty())
        return 0;
    std::unique_lock lock(mutex);
    Time now = clock.Now();
    Camera& c = Find(camera, now);
    const Time slot = Slot(c, now);
    c.lastSlot = slot;
    ++c.waiting;
    const auto sleepUntil = [&](Time time) {
        lock.unlock();
        clock.SleepUntil(time);
        lock.lock();
        now = clock.Now();
    };
    if (slot > now)
        sleepUntil(slot);
    uint16_t port = 0;
    for (;;) {
        // First the ports the camera has never had, in turn from its start; then the port whose hold
        // ended first, once it has.
        while (port == 0 && c.fresh < ports.size()) {
            const uint16_t next = ports[(c.start + c.fresh++) % ports.size()];
            if (!Held(c, next, now))
                port = next;
        }
        if (port != 0)
            break;
        while (!c.holds.empty() && c.until.at(c.holds.front().port) != c.holds.front().until)
            c.holds.pop_front();
        if (c.holds.empty()) { // every port went out and lost its record: a new turn
            c.fresh = 0;
            continue;
        }
        const Hold first = c.holds.front();
        if (first.until <= now) {
            c.holds.pop_front();
            port = first.port;
            break;
        }
        sleepUntil(first.until);
    }
    --c.waiting;
    Stamp(c, port, now);
    c.recent.push_back(now);
    return port;
}

void GIdLocalPorts::Ended(uint16_t port, uint32_t camera)
{
    if (!inList[port])
        return;
    std::lock_guard lock(mutex);
    const Time now = clock.Now();
    Stamp(Find(camera, now), port, now);
}

uint32_t GIdLocalPorts::HoldLeft(uint16_t port, uint32_t camera)
{
    std::lock_guard lock(mutex);
    const auto at = cameras.find(camera);
    if (at == cameras.end())
        return 0;
    const auto until = at->second.until.find(port);
    const Time now = clock.Now();
    if (until == at->second.until.end() || until->second <= now)
        return 0;
    return static_cast<uint32_t>(std::chrono::ceil<std::chrono::milliseconds>(until->second - now).count());
}

std::size_t GIdLocalPorts::Cameras()
{
    std::lock_guard lock(mutex);
    nextSweep = Time{};
    Sweep(clock.Now());
    return cameras.size();
}

GIdLocalPorts::Camera& GIdLocalPorts::Find(uint32_t camera, Time now)
{
    Sweep(now);
    const auto [at, added] = cameras.try_emplace(camera);
    Camera& c = at->second;
    if (added) {
        c.start = startOf(camera) % ports.size();
        c.lastSlot = now - hold;
    }
    while (!c.recent.empty() && c.recent.front() + hold <= now)
        c.recent.pop_front();
    return c;
}

void GIdLocalPorts::Sweep(Time now)
{
    if (now < nextSweep)
        return;
    nextSweep = now + hold;
    std::erase_if(cameras, [now](const auto& entry) {
        const Camera& c = entry.second;
        return c.waiting == 0 && (c.holds.empty() || c.holds.back().until <= now);
    });
}

GIdLocalPorts::Time GIdLocalPorts::Slot(Camera& c, Time now) const
{
    // The ports kept back for the even pace: a quarter of the list, and 100 at least (half of a list
    // shorter than 200), so that its waits stay near a hundredth of the hold where the list allows.
    const std::size_t kept = std::max(ports.size() / 4, std::min<std::size_t>(ports.size() / 2, 100));
    const std::size_t inUse = c.recent.size() + c.waiting;
    if (inUse < ports.size() - kept || inUse == 0)
        return now;
    // Spread the ports still free over the time until the oldest hand-out's hold ends.
    const std::size_t free = ports.size() > inUse ? ports.size() - inUse : 1;
    const Time back = c.recent.empty() ? now + hold : c.recent.front() + hold;
    return std::max(now, c.lastSlot + (back - now) / static_cast<Time::rep>(free));
}

bool GIdLocalPorts::Held(const Camera& c, uint16_t port, Time now) const
{
    const auto at = c.until.find(port);
    return at != c.until.end() && at->second > now;
}

void GIdLocalPorts::Stamp(Camera& c, uint16_t port, Time now)
{
    const Time until = now + hold;
    c.until[port] = until;
    c.holds.push_back({port, until});
}
