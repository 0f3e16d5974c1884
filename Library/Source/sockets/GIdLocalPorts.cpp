// Local ports for transfer sockets: in turn for each camera, in the order of its takers and at its
// pace, held against it from their hand-out and after each use.
#include "GIdLocalPorts.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <thread>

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
      startOf(std::move(start)), placeOf(65536, -1)
{
    for (std::size_t place = 0; place < ports.size(); ++place)
        placeOf[ports[place]] = static_cast<int32_t>(place);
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

// ---------------------------------------------------------------------------------------------------
// The hand-outs

// A taker inside one of the waits: it keeps its camera's record (Sweep) until it has left, and
// however it leaves (a clock whose sleep throws, no room for a hold), it leaves the queue and the
// counts, under the lock.
class GIdLocalPorts::Inside {
public:
    // The taker queued for a port, or none for one that waits for the first hold to end.
    Inside(std::unique_lock<std::mutex>& held, Camera& camera, Taker* queued)
        : lock(held), c(camera), taker(queued)
    {
        ++c.inside;
        c.awaitingFirstEnd += taker == nullptr ? 1 : 0;
    }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;
    ~Inside()
    {
        if (!lock.owns_lock())
            lock.lock();
        if (taker == nullptr)
            --c.awaitingFirstEnd;
        else if (taker->port == 0)
            Unqueue(c, *taker);
        --c.inside;
    }

private:
    std::unique_lock<std::mutex>& lock;
    Camera& c;
    Taker* const taker;
};

uint16_t GIdLocalPorts::Take(uint32_t camera)
{
    if (ports.empty())
        return 0;
    std::unique_lock lock(mutex);
    const Time now = clock.Now();
    Camera& c = Find(camera, now);
    CountTakers(c, now);
    Taker taker{Slot(c, now)};
    c.lastSlot = taker.slot;
    Queue(c, taker);
    return AwaitPort(lock, c, taker);
}

uint16_t GIdLocalPorts::TakeAnother(uint32_t camera)
{
    if (ports.empty())
        return 0;
    std::unique_lock lock(mutex);
    const Time now = clock.Now();
    Camera& c = Find(camera, now);
    // It has had its turn: before the takers that wait for theirs.
    Taker taker{now};
    QueueFirst(c, taker);
    return AwaitPort(lock, c, taker);
}

void GIdLocalPorts::Refused(uint16_t port, uint32_t camera)
{
    const std::ptrdiff_t place = PlaceOf(port);
    if (place < 0)
        return;
    std::lock_guard lock(mutex);
    Camera* c = Known(camera, clock.Now());
    if (c != nullptr && c->holds.InUse(static_cast<std::size_t>(place)))
        c->holds.Drop(static_cast<std::size_t>(place));
}

bool GIdLocalPorts::Claim(uint16_t port, uint32_t camera)
{
    const std::ptrdiff_t place = PlaceOf(port);
    if (place < 0)
        return true;
    std::lock_guard lock(mutex);
    const Time now = clock.Now();
    Holds& holds = Find(camera, now).holds;
    if (holds.Contains(static_cast<std::size_t>(place)))
        return false;
    holds.Use(static_cast<std::size_t>(place), now + hold);
    return true;
}

void GIdLocalPorts::Ended(uint16_t port, uint32_t camera)
{
    const std::ptrdiff_t place = PlaceOf(port);
    if (place < 0)
        return;
    std::lock_guard lock(mutex);
    const Time now = clock.Now();
    Find(camera, now).holds.Release(static_cast<std::size_t>(place), now + hold);
}

void GIdLocalPorts::AwaitFirstEnd(uint32_t camera)
{
    std::unique_lock lock(mutex);
    Camera* c = Known(camera, clock.Now());
    if (c == nullptr || c->holds.Count() == 0)
        return;
    const Inside inside(lock, *c, nullptr);
    const Time end = c->holds.FirstEnd();
    lock.unlock();
    clock.SleepUntil(end);
}

uint32_t GIdLocalPorts::HoldLeft(uint16_t port, uint32_t camera)
{
    std::lock_guard lock(mutex);
    const auto at = cameras.find(camera);
    const std::ptrdiff_t place = PlaceOf(port);
    if (at == cameras.end() || place < 0)
        return 0;
    const Time now = clock.Now();
    Holds& holds = at->second.holds;
    holds.Prune(now);
    if (!holds.Contains(static_cast<std::size_t>(place)))
        return 0;
    return static_cast<uint32_t>(
        std::chrono::ceil<std::chrono::milliseconds>(holds.Until(static_cast<std::size_t>(place)) - now)
            .count());
}

std::size_t GIdLocalPorts::Cameras()
{
    std::lock_guard lock(mutex);
    nextSweep = Time{};
    Sweep(clock.Now());
    return cameras.size();
}

// ---------------------------------------------------------------------------------------------------
// The cameras, their queues and their pace

GIdLocalPorts::Camera& GIdLocalPorts::Find(uint32_t camera, Time now)
{
    Sweep(now);
    const auto [at, added] = cameras.try_emplace(camera);
    Camera& c = at->second;
    if (added) {
        c.turn = startOf(camera) % ports.size();
        c.lastSlot = now - hold;
        c.peakSince = now;
    }
    c.holds.Prune(now);
    return c;
}

GIdLocalPorts::Camera* GIdLocalPorts::Known(uint32_t camera, Time now)
{
    const auto at = cameras.find(camera);
    if (at == cameras.end())
        return nullptr;
    at->second.holds.Prune(now);
    return &at->second;
}

void GIdLocalPorts::Sweep(Time now)
{
    if (now < nextSweep)
        return;
    nextSweep = now + hold;
    for (auto at = cameras.begin(); at != cameras.end();) {
        Camera& c = at->second;
        c.holds.Prune(now);
        const bool idle = c.inside == 0 && c.holds.Count() == 0;
        at = idle ? cameras.erase(at) : std::next(at);
    }
}

void GIdLocalPorts::CountTakers(Camera& c, Time now)
{
    // This taker, those waiting and those whose transfers run.
    const std::size_t takers = 1 + c.queued + c.awaitingFirstEnd + c.holds.InUseCount();
    if (takers >= c.peak || now - c.peakSince >= hold) {
        c.peak = takers;
        c.peakSince = now;
    }
}

std::size_t GIdLocalPorts::Kept(const Camera& c) const
{
    // Right after a burst of N - K ports, the K ports kept back are spread over the hold: a queue of
    // T takers then waits T x hold / K, which is to stay within the slack of its even share
    // T x hold / N. So K = N T hold / (T hold + slack N), and a quarter of the list at the least.
    const double n = static_cast<double>(ports.size());
    const double queue = static_cast<double>(c.peak) * std::chrono::duration<double>(hold).count();
    const double slack = std::chrono::duration<double>(kQueueSlack).count() * n;
    const auto kept = static_cast<std::size_t>(std::ceil(n * queue / (queue + slack)));
    return std::min(ports.size(), std::max(ports.size() / 4, kept));
}

GIdLocalPorts::Time GIdLocalPorts::Slot(const Camera& c, Time now) const
{
    // Never before the taker that came last.
    const Time last = c.lastSlot;
    const std::size_t held = c.holds.Count();
    const std::size_t ahead = c.queued;
    if (held + ahead < ports.size() - Kept(c))
        return std::max(now, last);
    // While ports are free beyond those of the takers ahead: those ports and the one whose hold ends
    // first, spread evenly over the time from the last taker's slot until that hold ends. A taker
    // past the free ports waits in the queue for the hold that brings its own (AwaitPort).
    const std::size_t free = ports.size() - held;
    if (ahead >= free)
        return std::max(now, last);
    const Time firstEnd = held != 0 ? c.holds.FirstEnd() : now + hold;
    const auto share = static_cast<Time::rep>(free - ahead + 1);
    return std::max(now, last + std::max(Time{}, firstEnd - last) / share);
}

void GIdLocalPorts::Queue(Camera& c, Taker& taker)
{
    (c.last != nullptr ? c.last->next : c.first) = &taker;
    c.last = &taker;
    ++c.queued;
}

void GIdLocalPorts::QueueFirst(Camera& c, Taker& taker)
{
    taker.next = c.first;
    c.first = &taker;
    if (c.last == nullptr)
        c.last = &taker;
    ++c.queued;
}

void GIdLocalPorts::Unqueue(Camera& c, Taker& taker)
{
    Taker* before = nullptr;
    Taker** at = &c.first;
    for (; *at != &taker; at = &(*at)->next)
        before = *at;
    *at = taker.next;
    if (c.last == &taker)
        c.last = before;
    --c.queued;
}

uint16_t GIdLocalPorts::AwaitPort(std::unique_lock<std::mutex>& lock, Camera& c, Taker& taker)
{
    const Inside inside(lock, c, &taker);
    for (;;) {
        const Time now = clock.Now();
        Serve(c, now);
        if (taker.port != 0)
            return taker.port;
        Time wake = taker.slot;
        if (wake <= now) {
            // Every port is held (its pace, and so that of the takers ahead, has come): it wakes when
            // the hold ends that brings its own port, the first to end for the first taker, the
            // second for the next, and so on; past those, its port is one that a taker ahead has yet
            // to take and give back, and it wakes when the last hold ends.
            std::size_t ahead = 0;
            for (const Taker* t = c.first; t != &taker; t = t->next)
                ++ahead;
            wake = c.holds.End(std::min(ahead + 1, c.holds.Count()));
        }
        lock.unlock();
        clock.SleepUntil(wake);
        lock.lock();
    }
}

void GIdLocalPorts::Serve(Camera& c, Time now)
{
    c.holds.Prune(now);
    while (c.first != nullptr && c.first->slot <= now && c.holds.Count() < ports.size()) {
        const std::size_t place = c.holds.NextFree(c.turn, ports.size());
        c.turn = place + 1 == ports.size() ? 0 : place + 1;
        c.holds.Use(place, now + hold);
        Taker& served = *c.first;
        served.port = ports[place];
        c.first = served.next;
        if (c.first == nullptr)
            c.last = nullptr;
        --c.queued;
    }
}

// ---------------------------------------------------------------------------------------------------
// One camera's holds

GIdLocalPorts::Time GIdLocalPorts::Holds::End(std::size_t n) const
{
    for (const auto& end : ends)
        if (Live(end) && --n == 0)
            return end.first;
    return Time{};
}

GIdLocalPorts::Time GIdLocalPorts::Holds::Until(std::size_t place) const
{
    return holds.at(place).until;
}

bool GIdLocalPorts::Holds::InUse(std::size_t place) const
{
    const auto at = holds.find(place);
    return at != holds.end() && at->second.inUse;
}

bool GIdLocalPorts::Holds::Live(const std::pair<Time, std::size_t>& end) const
{
    const auto at = holds.find(end.second);
    return at != holds.end() && at->second.until == end.first;
}

void GIdLocalPorts::Holds::Use(std::size_t place, Time until)
{
    Entry& entry = Stamp(place, until);
    inUse += entry.inUse ? 0 : 1;
    entry.inUse = true;
}

void GIdLocalPorts::Holds::Release(std::size_t place, Time until)
{
    Entry& entry = Stamp(place, until);
    inUse -= entry.inUse ? 1 : 0;
    entry.inUse = false;
}

GIdLocalPorts::Holds::Entry& GIdLocalPorts::Holds::Stamp(std::size_t place, Time until)
{
    const auto [at, added] = holds.try_emplace(place, Entry{until});
    Entry& entry = at->second;
    if (added)
        AddToRuns(place);
    else if (entry.until == until)
        return entry; // a stamp of the same instant: its end is in the queue already
    entry.until = until;
    const std::pair<Time, std::size_t> end{until, place};
    if (ends.empty() || ends.back() <= end)
        ends.push_back(end);
    else
        ends.insert(std::upper_bound(ends.begin(), ends.end(), end), end);
    return entry;
}

void GIdLocalPorts::Holds::Drop(std::size_t place)
{
    const auto at = holds.find(place);
    if (at == holds.end())
        return;
    inUse -= at->second.inUse ? 1 : 0;
    holds.erase(at);
    RemoveFromRuns(place);
}

void GIdLocalPorts::Holds::Prune(Time now)
{
    while (!ends.empty()) {
        const auto front = ends.front();
        if (Live(front)) {
            if (front.first > now)
                break;
            Drop(front.second);
        }
        ends.pop_front();
    }
    // A burst's holds have ended: the table of the few left need not keep its size.
    if (holds.bucket_count() > 64 && holds.size() < holds.bucket_count() / 16)
        holds.rehash(0);
}

std::size_t GIdLocalPorts::Holds::NextFree(std::size_t from, std::size_t size) const
{
    // The runs are kept apart by at least one free place, so the place after the run that holds
    // the start is free, unless that run ends the list: then the same from its first place.
    for (int round = 0; round < 2; ++round) {
        auto at = runs.upper_bound(from);
        if (at == runs.begin())
            return from;
        --at;
        if (at->second < from)
            return from;
        if (at->second + 1 < size)
            return at->second + 1;
        from = 0;
    }
    return 0;
}

void GIdLocalPorts::Holds::AddToRuns(std::size_t place)
{
    auto next = runs.upper_bound(place);
    const bool joinsNext = next != runs.end() && next->first == place + 1;
    if (next != runs.begin()) {
        const auto before = std::prev(next);
        if (before->second + 1 == place) {
            before->second = joinsNext ? next->second : place;
            if (joinsNext)
                runs.erase(next);
            return;
        }
    }
    if (joinsNext) {
        const std::size_t last = next->second;
        runs.erase(next);
        runs.emplace(place, last);
        return;
    }
    runs.emplace(place, place);
}

void GIdLocalPorts::Holds::RemoveFromRuns(std::size_t place)
{
    auto at = std::prev(runs.upper_bound(place));
    const std::size_t first = at->first;
    const std::size_t last = at->second;
    runs.erase(at);
    if (first < place)
        runs.emplace(first, place - 1);
    if (place < last)
        runs.emplace(place + 1, last);
}
