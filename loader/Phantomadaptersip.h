// Phantom adapter addresses: an extra address in a free network for adapters that share one.
#pragma once

#include "IpHelper.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

// Before a camera search, every adapter whose addresses all lie in one network that another adapter
// also has gets one extra IPv4 address with mask 255.255.255.0, in a network that no adapter uses,
// counted upward from 1.1.1.4. The addresses added are deleted again on destruction. Nothing here
// reports to the operator: every failure is silent.
//
// Addresses and masks are 32-bit values in network order. Bitwise operations work on them directly;
// comparisons and additions go through host order, so 1.1.1.255 + 1 = 1.1.2.0.
class PhantomIps {
public:
    struct Adapter {
        struct Interface {
            uint32_t address = 0;
            uint32_t mask = 0;
            std::string addressText;
            std::string maskText;

            void Assign(const platform::IpAddrString& entry);
        };

        std::string name;
        std::string description;
        std::map<uint32_t, Interface> interfaces; // by NTE context
        uint32_t mask = 0;                        // the smallest non-zero interface mask, or 0

        void Assign(const platform::IpAdapterInfo& info);
    };

    // Orders network-order values by their host-order value.
    struct CompareNet {
        bool operator()(uint32_t a, uint32_t b) const;
    };
    using Nets = std::set<uint32_t, CompareNet>;
    using Candidates = std::map<uint32_t, uint32_t>; // adapter index to the adapter's network

    // Works on the host's adapters (platform::systemIpHelper()).
    PhantomIps();
    // Works on the given adapters; the helper must outlive this object.
    explicit PhantomIps(platform::IpHelper& ipHelper);
    ~PhantomIps();
    PhantomIps(const PhantomIps&) = delete;
    PhantomIps& operator=(const PhantomIps&) = delete;

    // Re-reads the adapters and adds the phantom addresses that are missing.
    void Update();
    // Deletes every recorded phantom address; one whose deletion fails stays recorded.
    void RemoveAll();

    // State as last read and added, for diagnostics and tests.
    const std::map<uint32_t, Adapter>& Adapters() const { return adapters; }
    const std::map<uint32_t, uint32_t>& Added() const { return added; }
    uint32_t CommonMask() const { return commonMask; }

    // (address AND mask) OR (NOT mask): the last address of the address's network.
    static uint32_t BroadcastOf(uint32_t address, uint32_t mask);
    // address + n in host order, returned in network order.
    static uint32_t AddToAddress(uint32_t address, uint32_t n);

private:
    void Refresh();
    void Plan();
    void CollectNets(Nets& used, Candidates& candidates) const;
    void AddForCandidates(Nets& used, const Candidates& candidates);
    void AddPhantom(Nets& used, uint32_t adapterIndex);
    uint32_t NextFreeAddress(const Nets& used, uint32_t start) const;
    bool Verify(uint32_t nteContext, uint32_t adapterIndex, uint32_t address);

    platform::IpHelper& ipHelper;
    uint32_t rangeStart;
    uint32_t rangeEnd;
    std::map<uint32_t, Adapter> adapters; // by adapter index
    std::map<uint32_t, uint32_t> added;   // NTE context to address
    uint32_t commonMask = 0;
};
