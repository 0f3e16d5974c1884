// Phantom adapter addresses: which adapters get one, which address, and their removal.
#include "Phantomadaptersip.h"

#include <arpa/inet.h>

namespace {

constexpr uint32_t kMaxAttemptsPerAdapter = 32;
constexpr uint32_t kMaxSearchPasses = 0x8000;

uint32_t host(uint32_t networkOrder)
{
    return ntohl(networkOrder);
}

// Folds a further mask into a held one: the first non-zero mask, then the smaller of the two.
void foldMask(uint32_t& held, uint32_t mask)
{
    if (mask == 0)
        return;
    if (held == 0 || PhantomIps::CompareNet()(mask, held))
        held = mask;
}

uint32_t lastOctet(uint32_t address)
{
    return host(address) & 0xFFu;
}

} // namespace

bool PhantomIps::CompareNet::operator()(uint32_t a, uint32_t b) const
{
    return host(a) < host(b);
}

uint32_t PhantomIps::BroadcastOf(uint32_t address, uint32_t mask)
{
    return (address & mask) | ~mask;
}

uint32_t PhantomIps::AddToAddress(uint32_t address, uint32_t n)
{
    return htonl(host(address) + n);
}

void PhantomIps::Adapter::Interface::Assign(const platform::IpAddrString& entry)
{
    addressText = entry.ipAddress;
    maskText = entry.ipMask;
    address = inet_addr(addressText.c_str());
    mask = inet_addr(maskText.c_str());
}

void PhantomIps::Adapter::Assign(const platform::IpAdapterInfo& info)
{
    name = info.adapterName;
    description = info.description;
    for (const platform::IpAddrString& entry : info.ipAddressList) {
        Interface& item = interfaces[entry.context];
        item.Assign(entry);
        foldMask(mask, item.mask);
    }
}

PhantomIps::PhantomIps() : PhantomIps(platform::systemIpHelper()) {}

PhantomIps::PhantomIps(platform::IpHelper& helper)
    : ipHelper(helper), rangeStart(inet_addr("1.1.1.3")), rangeEnd(inet_addr("223.255.255.254"))
{
}

PhantomIps::~PhantomIps()
{
    RemoveAll();
}

void PhantomIps::Update()
{
    Refresh();
    Plan();
}

void PhantomIps::Refresh()
{
    adapters.clear();
    std::vector<platform::IpAdapterInfo> list;
    if (ipHelper.GetAdaptersInfo(list) != platform::kNoError)
        return;
    for (const platform::IpAdapterInfo& info : list) {
        Adapter& adapter = adapters[info.index];
        adapter.Assign(info);
        foldMask(commonMask, adapter.mask);
    }
}

void PhantomIps::Plan()
{
    Nets used;
    Candidates candidates;
    CollectNets(used, candidates);
    AddForCandidates(used, candidates);
}

// Records every network in use and picks the adapters whose addresses all lie in one network; of
// those only the ones that share that network with some other adapter stay candidates.
void PhantomIps::CollectNets(Nets& used, Candidates& candidates) const
{
    if (commonMask == 0)
        return;
    for (const auto& [index, adapter] : adapters) {
        if (adapter.mask == 0)
            continue;
        uint32_t first = 0;
        uint32_t net = 0;
        bool differs = false;
        for (const auto& [context, item] : adapter.interfaces) {
            if (first == 0)
                first = net = item.address & adapter.mask;
            used.insert(first & commonMask);
            if (first != 0) {
                net = item.address & adapter.mask;
                if (net != 0) {
                    used.insert(net & commonMask);
                    if (net != first)
                        differs = true;
                }
            }
        }
        if (!differs)
            candidates[index] = net;
    }

    auto sharedWithOther = [this](uint32_t index, uint32_t net) {
        for (const auto& [otherIndex, other] : adapters) {
            if (otherIndex == index)
                continue;
            for (const auto& [context, item] : other.interfaces)
                if ((item.address & commonMask) == (net & commonMask))
                    return true;
        }
        return false;
    };
    auto it = candidates.begin();
    while (it != candidates.end()) {
        if (sharedWithOther(it->first, it->second)) {
            ++it;
        } else {
            candidates.erase(it);
            it = candidates.begin();
        }
    }
}

void PhantomIps::AddForCandidates(Nets& used, const Candidates& candidates)
{
    for (const auto& [index, net] : candidates)
        AddPhantom(used, index);
}

void PhantomIps::AddPhantom(Nets& used, uint32_t adapterIndex)
{
    if (used.empty())
        return;
    const uint32_t mask = inet_addr("255.255.255.0");
    uint32_t address = NextFreeAddress(used, rangeStart);
    uint32_t attempts = 0;
    bool verified = false;
    while (address != 0 && attempts++ < kMaxAttemptsPerAdapter && !verified) {
        uint32_t nteContext = 0;
        uint32_t nteInstance = 0;
        if (ipHelper.AddIPAddress(address, mask, adapterIndex, nteContext, nteInstance) ==
            platform::kNoError) {
            added[nteContext] = address;
            verified = Verify(nteContext, adapterIndex, address);
            // An address that the list does not show is taken away again; when even that fails it
            // stays recorded for the deletion at the end.
            if (!verified && ipHelper.DeleteIPAddress(nteContext) == platform::kNoError)
                added.erase(nteContext);
        }
        if (verified)
            used.insert(address & commonMask);
        else
            address = NextFreeAddress(used, address);
    }
}

// The first address after start, below rangeEnd, whose network under commonMask is not in use and
// whose last octet is none of 0, 1, 2 and 255; 0 when there is none. The used networks are walked in
// step with the rising candidate; networks below the candidate's are passed over, so that a network
// under 1.1.1.0 cannot hide the ones above it.
uint32_t PhantomIps::NextFreeAddress(const Nets& used, uint32_t start) const
{
    uint32_t result = 0;
    uint32_t candidate = 0;
    if (host(start) < host(rangeStart))
        candidate = AddToAddress(rangeStart, 1);
    else if (host(start) < host(rangeEnd))
        candidate = AddToAddress(start, 1);
    else
        return 0;

    auto netOf = [this](uint32_t address) { return host(address & commonMask); };
    auto walk = used.begin();
    auto skipLower = [&] {
        while (walk != used.end() && netOf(*walk) < netOf(candidate))
            ++walk;
    };
    uint32_t passes = 0;
    while (result == 0 && host(candidate) < host(rangeEnd) && passes++ < kMaxSearchPasses) {
        skipLower();
        while (walk != used.end() && netOf(*walk) == netOf(candidate)) {
            candidate = AddToAddress(BroadcastOf(candidate, commonMask), 1);
            ++walk;
            skipLower();
        }
        while ((host(candidate) < host(rangeEnd) && lastOctet(candidate) < 3) || lastOctet(candidate) == 255)
            candidate = AddToAddress(candidate, 1);
        bool free = walk == used.end() || netOf(*walk) != netOf(candidate);
        // A jump over the last used networks may land at or past rangeEnd: no address there.
        if (free && host(candidate) < host(rangeEnd))
            result = candidate;
    }
    return result;
}

bool PhantomIps::Verify(uint32_t nteContext, uint32_t adapterIndex, uint32_t address)
{
    Refresh();
    auto adapter = adapters.find(adapterIndex);
    if (adapter == adapters.end())
        return false;
    auto item = adapter->second.interfaces.find(nteContext);
    if (item == adapter->second.interfaces.end())
        return false;
    return item->second.address == address;
}

void PhantomIps::RemoveAll()
{
    auto it = added.begin();
    while (it != added.end()) {
        if (ipHelper.DeleteIPAddress(it->first) == platform::kNoError) {
            added.erase(it);
            it = added.begin();
        } else {
            ++it;
        }
    }
}
