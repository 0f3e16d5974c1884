// The power-on tables: every row is one that a camera of its family applies, none is named twice.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "PowerOn.h"

using camsim::Family;

namespace {

// Faults a row added to a table can bring: a register a later row of the same table silently
// overrides, a model row that no camera of the table's family applies, and register 127, which
// selects the page on the older protocol and would move its reads elsewhere.
void checkRows(camsim::PowerOnTable table, const char* name, std::optional<Family> family)
{
    std::set<std::tuple<unsigned, unsigned, unsigned>> seen;
    for (const auto& r : table) {
        const std::string where = std::string(name) + " page " + std::to_string(r.page) + " register " +
                                  std::to_string(r.reg) + " model " + std::to_string(r.model);
        EXPECT_NE(unsigned{r.reg}, 127u) << where;
        EXPECT_TRUE(seen.emplace(r.page, r.reg, r.model).second) << where << ": named twice";
        if (!family) {
            EXPECT_EQ(r.model, 0) << where << ": the common table applies to every model";
        } else if (r.model != 0) {
            EXPECT_EQ(camsim::familyOf(r.model), *family) << where << ": a model of another family";
        }
    }
}

} // namespace

TEST(PowerOn, EveryRowIsAppliedByItsFamily)
{
    checkRows(camsim::commonPowerOn(), "common", std::nullopt);
    for (Family family : camsim::kFamilies)
        checkRows(camsim::familyPowerOn(family),
                  ("family " + std::to_string(static_cast<int>(family))).c_str(), family);
}
