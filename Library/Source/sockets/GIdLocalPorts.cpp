// Local ports for transfer sockets, in turn and held after each hand-out.
#include "GIdLocalPorts.h"

#include "GIdBase.h"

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

} // namespace

GIdLocalPorts::GIdLocalPorts(std::vector<uint16_t> ports, std::size_t start, uint32_t hold,
                             platform::Clock& timer)
    : next(ports.empty() ? 0 : start % ports.size()), holdMs(hold), clock(timer)
{
    slots.reserve(ports.size());
    for (const uint16_t port : ports)
        slots.push_back(Slot{port});
}

GIdLocalPorts& GIdLocalPorts::Process()
{
    static platform::SystemClock realClock;
    static GIdLocalPorts source = [] {
        std::vector<uint16_t> ports = Usable(ps::ephemeralPortRange(), ps::reservedPorts());
        // From a random place, so that a program started again soon after does not take the ports
        // of its predecessor's last transfers, whose servers may still be sending to them.
        std::size_t start = 0;
        if (!ports.empty()) {
            std::random_device seed;
            start = std::uniform_int_distribution<std::size_t>(0, ports.size() - 1)(seed);
        }
        return GIdLocalPorts(std::move(ports), start, kHoldMs, realClock);
    }();
    return source;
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
        const uint32_t since = now - slot.takenAt;
        if (slot.used && since < holdMs)
            wait = holdMs - since;
        slot.usedBefore = slot.used;
        slot.takenBefore = slot.takenAt;
        slot.used = true;
        slot.takenAt = now + wait;
        lease.port = slot.port;
        lease.takenAt = slot.takenAt;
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
    // Unless the turn has come round to it again meanwhile.
    if (slot.used && slot.takenAt == lease.takenAt) {
        slot.used = slot.usedBefore;
        slot.takenAt = slot.takenBefore;
    }
}
