// Phantom addresses against a substitute adapter list: which adapters get one, which address, removal.
#include <gtest/gtest.h>

#include "Phantomadaptersip.h"
#include "support/FakeIpHelper.h"

#include <random>

using tamvik::test::FakeIpHelper;

namespace {

// The masks in dotted form, as the fake's adapter entries take them.
constexpr const char* k24 = "255.255.255.0";
constexpr const char* k16 = "255.255.0.0";

uint32_t addr(const char* dotted)
{
    return FakeIpHelper::addr(dotted);
}

// The phantom addresses now on the adapters, as "index:address" texts in the order they were added.
std::vector<std::string> added(const PhantomIps& phantoms, const FakeIpHelper& fake)
{
    // Each recorded context is matched against the adapters' current entries, so a recorded
    // address that no adapter lists is left out, and the mask comes from the adapter's own entry.
    std::vector<std::string> result;
    for (const auto& [context, address] : phantoms.Added())
        for (const auto& [index, info] : fake.adapters)
            for (const auto& entry : info.ipAddressList)
                if (entry.context == context)
                    result.push_back(std::to_string(index) + ":" + FakeIpHelper::text(address) + "/" +
                                     entry.ipMask);
    return result;
}

} // namespace

TEST(Phantomadaptersip, AddressArithmeticRunsInHostOrder)
{
    EXPECT_EQ(PhantomIps::AddToAddress(addr("1.1.1.255"), 1), addr("1.1.2.0"));
    EXPECT_EQ(PhantomIps::AddToAddress(addr("1.1.255.255"), 1), addr("1.2.0.0"));
    EXPECT_EQ(PhantomIps::BroadcastOf(addr("192.168.1.10"), addr(k24)), addr("192.168.1.255"));
    EXPECT_EQ(PhantomIps::BroadcastOf(addr("1.1.1.4"), addr(k16)), addr("1.1.255.255"));
    PhantomIps::CompareNet less;
    EXPECT_TRUE(less(addr(k16), addr(k24))); // the shorter prefix is the smaller mask
    EXPECT_TRUE(less(addr("1.1.2.0"), addr("2.1.1.0")));
    EXPECT_FALSE(less(addr("2.1.1.0"), addr("1.1.2.0"))); // network-order bytes would say otherwise
}

TEST(Phantomadaptersip, NoAdapterSharesANetworkSoNothingIsAdded)
{
    struct Case {
        const char* name;
        std::vector<std::vector<std::pair<std::string, std::string>>> adapters;
    };
    const Case cases[] = {
        {"no adapter", {}},
        {"one adapter", {{{"192.168.1.10", k24}}}},
        {"different networks", {{{"192.168.1.10", k24}}, {{"192.168.2.10", k24}}, {{"10.0.0.1", k24}}}},
        {"different /16 networks", {{{"10.1.0.1", k16}}, {{"10.2.0.1", k16}}}},
        {"no mask anywhere", {{{"0.0.0.0", "0.0.0.0"}}, {{"0.0.0.0", "0.0.0.0"}}}},
    };
    for (const Case& c : cases) {
        FakeIpHelper fake;
        // Adapter indices start at 1 and go up in list order.
        uint32_t index = 1;
        for (const auto& adapter : c.adapters)
            fake.addAdapter(index++, adapter);
        PhantomIps phantoms(fake);
        phantoms.Update();
        EXPECT_TRUE(fake.addCalls.empty()) << c.name;
        EXPECT_TRUE(phantoms.Added().empty()) << c.name;
    }
}

TEST(Phantomadaptersip, TwoAdaptersInOneNetworkGetOneFreeNetworkEach)
{
    FakeIpHelper fake;
    fake.addAdapter(7, {{"192.168.1.20", k24}});
    fake.addAdapter(3, {{"192.168.1.10", k24}});
    {
        PhantomIps phantoms(fake);
        phantoms.Update();
        EXPECT_EQ(added(phantoms, fake),
                  (std::vector<std::string>{"3:1.1.1.4/255.255.255.0", "7:1.1.2.3/255.255.255.0"}));
        EXPECT_EQ(phantoms.CommonMask(), addr(k24));

        // The next search finds two networks on each adapter: neither is a candidate any more.
        fake.addCalls.clear();
        // Each adapter now holds its own network and its phantom's, so neither is a candidate and
        // nothing is added.
        phantoms.Update();
        EXPECT_TRUE(fake.addCalls.empty());
        EXPECT_EQ(phantoms.Added().size(), 2u);
    }
    // Destruction takes both away again.
    EXPECT_EQ(fake.addressesOf(3), std::vector<std::string>{"192.168.1.10"});
    EXPECT_EQ(fake.addressesOf(7), std::vector<std::string>{"192.168.1.20"});
}

TEST(Phantomadaptersip, AWiderMaskElsewhereWidensTheSearchStep)
{
    FakeIpHelper fake;
    fake.addAdapter(1, {{"192.168.1.10", k24}});
    fake.addAdapter(2, {{"192.168.1.20", k24}});
    fake.addAdapter(3, {{"10.20.0.1", k16}});
    PhantomIps phantoms(fake);
    phantoms.Update();
    EXPECT_EQ(phantoms.CommonMask(), addr(k16));
    EXPECT_EQ(added(phantoms, fake),
              (std::vector<std::string>{"1:1.1.1.4/255.255.255.0", "2:1.2.0.3/255.255.255.0"}));

    // The wider mask is kept after its adapter is gone.
    fake.removeAdapter(3);
    fake.addAdapter(4, {{"172.16.5.1", k24}});
    fake.addAdapter(5, {{"172.16.5.2", k24}});
    phantoms.Update();
    EXPECT_EQ(phantoms.CommonMask(), addr(k16));
    EXPECT_EQ(added(phantoms, fake).size(), 4u);
    EXPECT_EQ(added(phantoms, fake)[2], "4:1.3.0.3/255.255.255.0");
    EXPECT_EQ(added(phantoms, fake)[3], "5:1.4.0.3/255.255.255.0");
}

TEST(Phantomadaptersip, AnAdapterWithTwoNetworksIsNeverACandidate)
{
    FakeIpHelper fake;
    // Adapter 1 holds two /24 networks, which makes it no candidate.
    fake.addAdapter(1, {{"192.168.1.10", k24}, {"10.0.0.1", k24}});
    fake.addAdapter(2, {{"192.168.1.20", k24}});
    PhantomIps phantoms(fake);
    phantoms.Update();
    // Adapter 2 shares its only network with adapter 1, which is no candidate itself; 10.0.0.0 is in use.
    EXPECT_EQ(added(phantoms, fake), std::vector<std::string>{"2:1.1.1.4/255.255.255.0"});
}

TEST(Phantomadaptersip, RefusedAddressesAreFollowedByTheNextOne)
{
    FakeIpHelper fake;
    fake.addAdapter(1, {{"192.168.1.10", k24}});
    fake.addAdapter(2, {{"192.168.1.20", k24}});
    fake.refuseAdd = [](uint32_t a) { return a == addr("1.1.1.4"); };
    PhantomIps phantoms(fake);
    phantoms.Update();
    EXPECT_EQ(added(phantoms, fake),
              (std::vector<std::string>{"1:1.1.1.5/255.255.255.0", "2:1.1.2.3/255.255.255.0"}));
}

TEST(Phantomadaptersip, ThirtyTwoRefusalsEndTheSearchForThatAdapter)
{
    FakeIpHelper fake;
    fake.addAdapter(1, {{"192.168.1.10", k24}});
    fake.addAdapter(2, {{"192.168.1.20", k24}});
    fake.refuseAdd = [](uint32_t) { return true; };
    PhantomIps phantoms(fake);
    phantoms.Update();
    // 32 tries for each of the two adapters; the first 32 calls are adapter 1's.
    ASSERT_EQ(fake.addCalls.size(), 64u);
    for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(fake.addCalls[i].ifIndex, 1u);
        EXPECT_EQ(fake.addCalls[i].address, PhantomIps::AddToAddress(addr("1.1.1.4"), i));
        EXPECT_EQ(fake.addCalls[i].mask, addr(k24));
        EXPECT_EQ(fake.addCalls[32 + i].address, fake.addCalls[i].address); // nothing was used up
    }
    EXPECT_EQ(fake.addCalls[31].address, addr("1.1.1.35"));
    EXPECT_TRUE(phantoms.Added().empty());
}

TEST(Phantomadaptersip, AnAcceptedAddressThatIsNotListedIsTakenAwayAgain)
{
    FakeIpHelper fake;
    fake.addAdapter(1, {{"192.168.1.10", k24}});
    fake.addAdapter(2, {{"192.168.1.20", k24}});
    fake.hideAdded = [](uint32_t a) { return a == addr("1.1.1.4"); };
    PhantomIps phantoms(fake);
    phantoms.Update();
    ASSERT_FALSE(fake.deleteCalls.empty());
    EXPECT_EQ(fake.deleteCalls.front(),
              102u); // the context of the hidden 1.1.1.4 (100, 101 are the adapters')
    EXPECT_EQ(added(phantoms, fake),
              (std::vector<std::string>{"1:1.1.1.5/255.255.255.0", "2:1.1.2.3/255.255.255.0"}));
}

TEST(Phantomadaptersip, AnAddressWhoseDeletionFailsStaysRecordedAndOnTheAdapter)
{
    FakeIpHelper fake;
    fake.addAdapter(1, {{"192.168.1.10", k24}});
    fake.addAdapter(2, {{"192.168.1.20", k24}});
    fake.addAdapter(3, {{"192.168.1.30", k24}});
    PhantomIps phantoms(fake);
    phantoms.Update();
    ASSERT_EQ(phantoms.Added().size(), 3u);
    uint32_t first = phantoms.Added().begin()->first;
    fake.refuseDelete.insert(first);
    phantoms.RemoveAll();
    // The failed one is tried again after each later success: once at the start and after each of the two.
    EXPECT_EQ(std::count(fake.deleteCalls.begin(), fake.deleteCalls.end(), first), 3);
    ASSERT_EQ(phantoms.Added().size(), 1u);
    EXPECT_EQ(phantoms.Added().begin()->first, first);
    EXPECT_EQ(fake.addressesOf(1), (std::vector<std::string>{"192.168.1.10", "1.1.1.4"}));
    EXPECT_EQ(fake.addressesOf(2), std::vector<std::string>{"192.168.1.20"});
    EXPECT_EQ(fake.addressesOf(3), std::vector<std::string>{"192.168.1.30"});
}

TEST(Phantomadaptersip, AHiddenAddressThatCannotBeDeletedIsDeletedAtTheEnd)
{
    FakeIpHelper fake;
    fake.addAdapter(1, {{"192.168.1.10", k24}});
    fake.addAdapter(2, {{"192.168.1.20", k24}});
    fake.hideAdded = [](uint32_t a) { return a == addr("1.1.1.4"); };
    // The hidden address's context 102 cannot be deleted at first, so it stays among the three
    // recorded until RemoveAll succeeds after the refusal is lifted.
    fake.refuseDelete.insert(102);
    PhantomIps phantoms(fake);
    phantoms.Update();
    EXPECT_EQ(phantoms.Added().count(102), 1u);
    EXPECT_EQ(phantoms.Added().size(), 3u);
    fake.refuseDelete.clear();
    phantoms.RemoveAll();
    EXPECT_TRUE(phantoms.Added().empty());
}

TEST(Phantomadaptersip, AnUnreadableAdapterListAddsNothingAndKeepsTheMask)
{
    FakeIpHelper fake;
    fake.addAdapter(1, {{"10.1.0.1", k16}});
    PhantomIps phantoms(fake);
    phantoms.Update();
    EXPECT_EQ(phantoms.CommonMask(), addr(k16));
    fake.addAdapter(2, {{"10.1.0.2", k16}});
    // With the list unreadable, Update forgets the adapters and adds nothing, while the /16 mask
    // from the earlier read stays.
    fake.listUnavailable = true;
    phantoms.Update();
    EXPECT_TRUE(phantoms.Adapters().empty());
    EXPECT_TRUE(fake.addCalls.empty());
    EXPECT_EQ(phantoms.CommonMask(), addr(k16));
}

TEST(Phantomadaptersip, UsedNetworksBelowTheRangeDoNotHideTheOnesAbove)
{
    // 1.0.0.0/24 is shared; 1.1.1.0/24 and 1.1.2.0/24 are in use by single adapters.
    FakeIpHelper fake;
    fake.addAdapter(1, {{"1.0.0.10", k24}});
    fake.addAdapter(2, {{"1.0.0.20", k24}});
    fake.addAdapter(3, {{"1.1.1.50", k24}});
    fake.addAdapter(4, {{"1.1.2.50", k24}});
    PhantomIps phantoms(fake);
    phantoms.Update();
    EXPECT_EQ(added(phantoms, fake),
              (std::vector<std::string>{"1:1.1.3.3/255.255.255.0", "2:1.1.4.3/255.255.255.0"}));
}

TEST(Phantomadaptersip, TheThirtySecondTryMaySucceedAndUsedNetworksAreSteppedOver)
{
    FakeIpHelper fake;
    fake.addAdapter(1, {{"192.168.1.10", k24}});
    fake.addAdapter(2, {{"192.168.1.20", k24}});
    uint32_t tries = 0;
    fake.refuseAdd = [&](uint32_t) { return ++tries < 32; };
    PhantomIps phantoms(fake);
    phantoms.Update();
    EXPECT_EQ(fake.addCalls[30].address, addr("1.1.1.34"));
    EXPECT_EQ(added(phantoms, fake).front(), "1:1.1.1.35/255.255.255.0");

    // 1.1.1.0 is in use: the search goes on at 1.1.2.3; a refusal there moves to 1.1.2.4.
    FakeIpHelper edge;
    edge.addAdapter(1, {{"192.168.1.10", k24}});
    edge.addAdapter(2, {{"192.168.1.20", k24}});
    edge.addAdapter(3, {{"1.1.1.1", k24}});
    edge.refuseAdd = [](uint32_t a) { return a == addr("1.1.2.3"); };
    PhantomIps second(edge);
    second.Update();
    EXPECT_EQ(added(second, edge),
              (std::vector<std::string>{"1:1.1.2.4/255.255.255.0", "2:1.1.3.3/255.255.255.0"}));
}

// Random adapter lists: the rules' promises checked from outside.
TEST(Phantomadaptersip, RandomAdapterListsKeepEveryPromise)
{
    // A fixed seed makes every round the same from run to run.
    std::mt19937 random(20261215);
    // /24 is three of the six entries, so it is drawn half of the time.
    const char* masks[] = {k24, k24, k24, k16, "255.255.255.128", "255.0.0.0"};
    for (int round = 0; round < 400; ++round) {
        FakeIpHelper fake;
        // One to six adapters with zero to two addresses each, so adapters without any address
        // occur.
        uint32_t adapterCount = 1 + random() % 6;
        for (uint32_t i = 1; i <= adapterCount; ++i) {
            std::vector<std::pair<std::string, std::string>> list;
            uint32_t addressCount = random() % 3;
            for (uint32_t j = 0; j < addressCount; ++j) {
                // Few distinct networks, so that sharing is common; some in the phantom range.
                uint32_t net = random() % 4;
                std::string text =
                    net == 3 ? "1.1." + std::to_string(1 + random() % 3) + "." +
                                   std::to_string(10 + random() % 200)
                             : "192.168." + std::to_string(net) + "." + std::to_string(10 + random() % 200);
                list.emplace_back(text, masks[random() % 6]);
            }
            // Indices are even (2, 4, 6 and so on) and not consecutive.
            fake.addAdapter(i * 2, list);
        }
        // The copy is taken before Update, so the reference and the overlap check see only the
        // original addresses.
        const auto before = fake.adapters;
        PhantomIps phantoms(fake);
        phantoms.Update();
        uint32_t common = phantoms.CommonMask();

        // Reference: the candidates by the stated rule.
        std::set<uint32_t> expected;
        // The reference rule: an adapter qualifies if it has a nonzero mask, all of its addresses
        // lie in one network under its widest mask, and another adapter has an address in that
        // network under the common mask.
        for (const auto& [index, info] : before) {
            uint32_t mask = 0;
            for (const auto& e : info.ipAddressList) {
                uint32_t m = addr(e.ipMask.c_str());
                // The smallest host-order value is the widest mask, as CompareNet also orders
                // them.
                if (m != 0 && (mask == 0 || ntohl(m) < ntohl(mask)))
                    mask = m;
            }
            if (mask == 0 || info.ipAddressList.empty())
                continue;
            std::set<uint32_t> nets;
            for (const auto& e : info.ipAddressList)
                nets.insert(addr(e.ipAddress.c_str()) & mask);
            if (nets.size() != 1)
                continue;
            for (const auto& [other, otherInfo] : before)
                for (const auto& e : otherInfo.ipAddressList)
                    if (other != index && (addr(e.ipAddress.c_str()) & common) == (*nets.begin() & common))
                        expected.insert(index);
        }

        std::set<uint32_t> got;
        std::set<uint32_t> phantomNets;
        for (const auto& [context, address] : phantoms.Added()) {
            for (const auto& [index, info] : fake.adapters)
                for (const auto& e : info.ipAddressList)
                    if (e.context == context)
                        got.insert(index);
            // The last octet in host order must lie between 3 and 254.
            uint32_t last = ntohl(address) & 0xFF;
            EXPECT_TRUE(last >= 3 && last <= 254) << FakeIpHelper::text(address);
            // A second phantom in a network already given out under the common mask fails the
            // insert.
            EXPECT_TRUE(phantomNets.insert(address & common).second) << "two phantoms in one network";
            // No phantom may lie in a network that any original address already uses.
            for (const auto& [index, info] : before)
                for (const auto& e : info.ipAddressList)
                    EXPECT_NE(addr(e.ipAddress.c_str()) & common, address & common)
                        << FakeIpHelper::text(address) << " lies in a network in use, round " << round;
        }
        // The adapters that got a phantom must be exactly the reference candidates, and the count
        // check on the next line allows one phantom each.
        EXPECT_EQ(got, expected) << "round " << round;
        EXPECT_EQ(phantoms.Added().size(), expected.size());
    }
}
