// Neighbour-table clean-up against a substitute table: matching, counting, failures.
#include <gtest/gtest.h>

#include "Networkutil.h"
#include "support/FakeIpHelper.h"

using tamvik::test::FakeIpHelper;

namespace {
platform::MibIpNetRow row(uint32_t index, const char* address)
{
    platform::MibIpNetRow r;
    r.index = index;
    r.addr = FakeIpHelper::addr(address);
    r.physAddrLen = 6;
    r.physAddr = {2, 0, 0, 0, 0, static_cast<uint8_t>(index)};
    return r;
}
} // namespace

TEST(Networkutil, DeletesEveryRowOfTheAddressAndCountsTheSuccesses)
{
    FakeIpHelper fake;
    fake.netTable = {row(1, "10.0.0.5"), row(2, "10.0.0.50"), row(2, "10.0.0.5"), row(3, "10.0.0.5")};
    fake.refuseRowDelete = [](const platform::MibIpNetRow& r) { return r.index == 3; };
    EXPECT_EQ(DeleteArpEntries("10.0.0.5", fake), 2);
    ASSERT_EQ(fake.deletedRows.size(), 3u); // the refused one was tried, and is simply not counted
    EXPECT_EQ(fake.deletedRows[0].index, 1u);
    EXPECT_EQ(fake.deletedRows[0].physAddr[5], 1); // the row goes back as it was read
    EXPECT_EQ(fake.deletedRows[2].index, 3u);
    ASSERT_EQ(fake.netTable.size(), 2u);
    EXPECT_EQ(fake.netTable[0].addr, FakeIpHelper::addr("10.0.0.50"));
}

TEST(Networkutil, AnUnreadableTableIsEmpty)
{
    FakeIpHelper fake;
    fake.netTable = {row(1, "10.0.0.5")};
    fake.tableUnavailable = true;
    EXPECT_TRUE(GetArpTable(fake).empty());
    EXPECT_EQ(DeleteArpEntries("10.0.0.5", fake), 0);
    EXPECT_TRUE(fake.deletedRows.empty());
}
