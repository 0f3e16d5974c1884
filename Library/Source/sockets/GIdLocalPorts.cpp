// Local ports for transfer sockets, in turn and held after each use.
#include "GIdLocalPorts.h"

#include "GIdBase.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <utility>

namespace ps = platform::sock;

namespace {

int bindTo(ps::Socket socket, uint16_t port)
{
    GIdAddress any;
    any.SetSpecial(1);
    any.SetPort(port);
    const ps::SockAddr local = any.GetSockAddr();
    return ps::bind(socket, &local, sizeof local);
}

// The program's clock as it stands at each call, so that a test's clock times the holds too.
class ProgramClock : public platform::Clock {
public:
    void sleep(uint32_t ms) override { platform::clock().sleep(ms); }
    uint32_t tickCount() override { return platform::clock().tickCount(); }
    platform::LocalTime localTime() override { return platform::clock().localTime(); }
};

// Set while the process's source exists: sockets closed by destructors at exit, after it is gone,
// leave it alone.
constinit std::atomic<bool> processAlive{false};

struct ProcessPorts {
    ProgramClock clock;
    GIdLocalPorts ports;
    ProcessPorts(std::vector<uint16_t> list, std::size_t start)
        : ports(std::move(list), start, GIdLocalPorts::kHoldMs, clock)
    {
        processAlive = true;
    }
    ~ProcessPorts() { processAlive = false; }
    ProcessPorts(const ProcessPorts&) = delete;
    ProcessPorts& operator=(const ProcessPorts&) = delete;
};

} // namespace

GIdLocalPorts::GIdLocalPorts(std::vector<uint16_t> ports, std::size_t start, uint32_t hold,
                             platform::Clock& timer)
    : next(ports.empty() ? 0 : start % ports.size()), holdMs(hold), clock(timer)
{
    slots.reserve(ports.size());
    byPort.reserve(ports.size());
    for (const uint16_t port : ports) {
        byPort.emplace_back(port, slots.size());
        slots.push_back(Slot{port});
    }
    std::sort(byPort.begin(), byPort.end());
}

GIdLocalPorts& GIdLocalPorts::Process()
{
    static ProcessPorts source = [] {
        std::vector<uint16_t> ports = Usable(ps::ephemeralPortRange(), ps::reservedPorts());
        // From a random place, so that a program started again soon after does not take the ports
        // of its predecessor's last transfers, whose servers may still be sending to them.
        std::size_t start = 0;
        if (!ports.empty()) {
            std::random_device seed;
            start = std::uniform_int_distribution<std::size_t>(0, ports.size() - 1)(seed);
        }
        return ProcessPorts(std::move(ports), start);
    }();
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

void GIdLocalPorts::Closing(ps::Socket socket)
{
    if (!processAlive || socket == ps::kInvalidSocket)
        return;
    const int lastError = ps::lastError();
    if (const uint16_t port = ps::localPort(socket); port != 0)
        Process().Release(port);
    ps::setLastError(lastError);
}

int GIdLocalPorts::Bind(ps::Socket socket)
{
    for (std::size_t tried = 0; tried < Size(); ++tried) {
        const Lease lease = Take();
        if (bindTo(socket, lease.port) == 0)
            return 0;
        const int error = ps::lastError();
        Untake(lease);
        if (error != ps::errorAddressInUse())
            break;
    }
    return bindTo(socket, 0);
}

GIdLocalPorts::Lease GIdLocalPorts::Take()
{
    Lease lease;
    uint32_t wait = 0;
    {
        std::lock_guard lock(mutex);
        if (slots.empty())
            return lease;
        Slot& slot = slots[next];
        lease.slot = next;
        next = next + 1 == slots.size() ? 0 : next + 1;
        const uint32_t now = clock.tickCount();
        wait = Left(slot, now);
        slot.usedBefore = slot.used;
        slot.sinceBefore = slot.since;
        slot.used = true;
        slot.since = now + wait;
        lease.port = slot.port;
        lease.since = slot.since;
    }
    if (wait != 0)
        clock.sleep(wait);
    return lease;
}

void GIdLocalPorts::Untake(const Lease& lease)
{
    std::lock_guard lock(mutex);
    if (lease.slot >= slots.size())
        return;
    Slot& slot = slots[lease.slot];
    // Unless the port has been used again meanwhile.
    if (slot.used && slot.since == lease.since) {
        slot.used = slot.usedBefore;
        slot.since = slot.sinceBefore;
    }
}

void GIdLocalPorts::Release(uint16_t port)
{
    std::lock_guard lock(mutex);
    if (Slot* slot = Find(port)) {
        slot->used = true;
        slot->since = clock.tickCount();
    }
}

uint32_t GIdLocalPorts::HoldLeft(uint16_t port)
{
    std::lock_guard lock(mutex);
    const Slot* slot = Find(port);
    return slot != nullptr ? Left(*slot, clock.tickCount()) : 0;
}

GIdLocalPorts::Slot* GIdLocalPorts::Find(uint16_t port)
{
    const auto at = std::lower_bound(byPort.begin(), byPort.end(), std::pair<uint16_t, std::size_t>(port, 0));
    return at != byPort.end() && at->first == port ? &slots[at->second] : nullptr;
}

uint32_t GIdLocalPorts::Left(const Slot& slot, uint32_t now) const
{
    if (!slot.used)
        return 0;
    // A signed difference: a hand-out that waits for its hold stamps its slot with the tick count
    // it will be used at, up to a hold ahead of now. A stamp further ahead was made by another
    // clock (a test's, since replaced) and holds nothing.
    const int64_t elapsed = static_cast<int32_t>(now - slot.since);
    const int64_t hold = holdMs;
    if (elapsed < -hold || elapsed >= hold)
        return 0;
    return static_cast<uint32_t>(hold - elapsed);
}
