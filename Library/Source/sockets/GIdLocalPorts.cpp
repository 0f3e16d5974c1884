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
    return Take(camera, true);
}

uint16_t GIdLocalPorts::TakeAnother(uint32_t camera)
{
    return Take(camera, false);
}

uint16_t GIdLocalPorts::Take(uint32_t camera, bool paced)
{
    if (ports.empty())
        return 0;
    std::unique_lock lock(mutex);
    const Time now = clock.Now();
    Camera& c = Find(camera, now);
    const Time slot = paced ? Slot(c, now) : now;
    if (paced)
        c.lastSlot = slot;
    ++c.waiting;
    if (slot > now) {
        lock.unlock();
        clock.SleepUntil(slot);
        lock.lock();
    }
    const uint16_t port = Pick(lock, c);
    --c.waiting;
    return port;
}

void GIdLocalPorts::Bound(uint16_t port, uint32_t camera)
{
    Hold(port, camera, true);
}

void GIdLocalPorts::Ended(uint16_t port, uint32_t camera)
{
    Hold(port, camera, false);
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
        c.next = startOf(camera) % ports.size();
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
        return entry.second.waiting == 0 && entry.second.lastUntil <= now;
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
    // Spread the ports still free over the time until the oldest hold ends.
    const std::size_t free = ports.size() > inUse ? ports.size() - inUse : 1;
    const Time back = c.recent.empty() ? now + hold : c.recent.front() + hold;
    return std::max(now, c.lastSlot + (back - now) / static_cast<Time::rep>(free));
}

uint16_t GIdLocalPorts::Pick(std::unique_lock<std::mutex>& lock, Camera& c)
{
    // The camera's turn goes on past the ports held against it. In the order of use the port in turn
    // is the one whose hold ends first, so in a long list a held one is looked past only as far as a
    // few places ahead (for the port of a transfer that lasted long, or ended late), and a short
    // list is looked through whole; when all of those are held, the pick waits for the first of
    // them to come free.
    constexpr std::size_t kLookAhead = 1024;
    const std::size_t window = ports.size() <= kLookAhead ? ports.size() : 64;
    for (;;) {
        const Time now = clock.Now();
        Time firstEnd = Time::max();
        std::size_t place = c.next;
        for (std::size_t looked = 0; looked < window; ++looked) {
            const uint16_t port = ports[place];
            place = place + 1 == ports.size() ? 0 : place + 1;
            const auto at = c.until.find(port);
            if (at == c.until.end() || at->second <= now) {
                c.next = place;
                return port;
            }
            firstEnd = std::min(firstEnd, at->second);
        }
        lock.unlock();
        clock.SleepUntil(firstEnd);
        lock.lock();
    }
}

void GIdLocalPorts::Hold(uint16_t port, uint32_t camera, bool bound)
{
    if (!inList[port])
        return;
    std::lock_guard lock(mutex);
    const Time now = clock.Now();
    Camera& c = Find(camera, now);
    c.until[port] = now + hold;
    c.lastUntil = now + hold;
    if (bound)
        c.recent.push_back(now);
}
