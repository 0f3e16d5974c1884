// A substitute host network configuration: adapters, their addresses and a neighbour table in memory.
#pragma once

#include "IpHelper.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tamvik::test {

// An in-memory IpHelper. The adapters and netTable maps are the state that the overrides read and
// change. The call vectors record each request in arrival order. The std::function and set members
// let a test refuse single calls or hide their result. All members are public, so a test can seed
// them before a run and inspect them afterwards.
class FakeIpHelper : public platform::IpHelper {
public:
    // One recorded AddIPAddress request. The address and mask are in the network byte order that
    // inet_addr gives and text() reads.
    struct AddCall {
        uint32_t address;
        uint32_t mask;
        uint32_t ifIndex;
    };

    // Adds an adapter with addresses given as {"192.168.1.10", "255.255.255.0"} pairs.
    void addAdapter(uint32_t index, std::vector<std::pair<std::string, std::string>> addresses)
    {
        platform::IpAdapterInfo info;
        info.index = index;
        info.adapterName = "eth" + std::to_string(index);
        info.description = "adapter " + std::to_string(index);
        // Each seeded address takes the next context number, so seeded and added addresses share
        // one numbering and DeleteIPAddress can remove either kind.
        for (auto& [address, mask] : addresses)
            info.ipAddressList.push_back({address, mask, nextContext++});
        // Assigning replaces any adapter already held under this index, together with all of its
        // addresses.
        adapters[index] = info;
    }
    void removeAdapter(uint32_t index) { adapters.erase(index); }

    // Every address currently on the adapter, as dotted texts.
    std::vector<std::string> addressesOf(uint32_t index) const
    {
        std::vector<std::string> result;
        auto it = adapters.find(index);
        if (it != adapters.end())
            for (const auto& entry : it->second.ipAddressList)
                result.push_back(entry.ipAddress);
        return result;
    }

    // listReads counts every call, failing ones included. When the list is unavailable, the
    // caller's list is left empty and 1 is returned.
    uint32_t GetAdaptersInfo(std::vector<platform::IpAdapterInfo>& list) override
    {
        ++listReads;
        list.clear();
        if (listUnavailable)
            return 1;
        for (const auto& [index, info] : adapters)
            list.push_back(info);
        return platform::kNoError;
    }

    uint32_t AddIPAddress(uint32_t address, uint32_t mask, uint32_t ifIndex, uint32_t& nteContext,
                          uint32_t& nteInstance) override
    {
        addCalls.push_back({address, mask, ifIndex});
        // The request is recorded before any refusal, so addCalls also holds refused attempts.
        // Because the refusal is checked before the adapter lookup, a refused address returns 5
        // even for an unknown index.
        if (refuseAdd && refuseAdd(address))
            return 5;
        auto adapter = adapters.find(ifIndex);
        // An unknown index returns 87 before a context is drawn, so nextContext does not move.
        if (adapter == adapters.end())
            return 87;
        // Added addresses draw from the same counter as seeded ones, so contexts stay distinct
        // across both kinds. The instance is always 0 in this fake.
        nteContext = nextContext++;
        nteInstance = 0;
        // An address the system accepts but does not list under its context and adapter.
        if (!(hideAdded && hideAdded(address)))
            adapter->second.ipAddressList.push_back({text(address), text(mask), nteContext});
        return platform::kNoError;
    }

    uint32_t DeleteIPAddress(uint32_t nteContext) override
    {
        deleteCalls.push_back(nteContext);
        // A refused context is still recorded in deleteCalls, and every address list stays
        // untouched.
        if (refuseDelete.count(nteContext))
            return 5;
        // Every adapter is searched. An unknown context removes nothing and still returns success.
        for (auto& [index, info] : adapters) {
            auto& list = info.ipAddressList;
            list.erase(
                std::remove_if(list.begin(), list.end(),
                               [&](const platform::IpAddrString& e) { return e.context == nteContext; }),
                list.end());
        }
        return platform::kNoError;
    }

    uint32_t GetIpNetTable(std::vector<platform::MibIpNetRow>& table) override
    {
        // The table is copied out even when tableUnavailable makes the call report 1.
        table = netTable;
        return tableUnavailable ? 1 : platform::kNoError;
    }

    uint32_t DeleteIpNetEntry(const platform::MibIpNetRow& row) override
    {
        deletedRows.push_back(row);
        if (refuseRowDelete && refuseRowDelete(row))
            return 5;
        // Rows are matched on interface index and address only, so any row equal on those two
        // fields is removed, whatever its other fields hold.
        netTable.erase(std::remove_if(netTable.begin(), netTable.end(),
                                      [&](const platform::MibIpNetRow& r) {
                                          return r.index == row.index && r.addr == row.addr;
                                      }),
                       netTable.end());
        return platform::kNoError;
    }

    // Converts a network-order value to dotted text with inet_ntoa. It is the inverse of addr
    // below.
    static std::string text(uint32_t address)
    {
        in_addr a{};
        a.s_addr = address;
        return inet_ntoa(a);
    }
    static uint32_t addr(const char* dotted) { return inet_addr(dotted); }

    std::map<uint32_t, platform::IpAdapterInfo> adapters;
    std::vector<platform::MibIpNetRow> netTable;
    std::vector<AddCall> addCalls;
    std::vector<uint32_t> deleteCalls;
    std::vector<platform::MibIpNetRow> deletedRows;
    std::function<bool(uint32_t address)> refuseAdd;
    std::function<bool(uint32_t address)> hideAdded;
    std::function<bool(const platform::MibIpNetRow&)> refuseRowDelete;
    std::set<uint32_t> refuseDelete;
    bool listUnavailable = false;
    bool tableUnavailable = false;
    int listReads = 0;
    // Contexts start at 100 and only grow, so no two addresses in one fake receive the same
    // context.
    uint32_t nextContext = 100;
};

} // namespace tamvik::test
