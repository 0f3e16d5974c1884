// Branding: caption prefix, maker test and version bytes from a build record, and the brand they choose.
#include <gtest/gtest.h>

#include "BuildRecord.h"
#include "ModelNames.h"
#include "Producer.h"

TEST(Producer, ThisBuildsRecord)
{
    Producer producer;
    const auto& v = platform::build::kVersion;
    EXPECT_EQ(producer.GetVersion(),
              (std::vector<uint8_t>{static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]),
                                    static_cast<uint8_t>(v[2]), static_cast<uint8_t>(v[3])}));
    Producer same(platform::build::kCompanyName, {v[0], v[1], v[2], v[3]});
    EXPECT_EQ(producer.GetPrefix(), same.GetPrefix());
    EXPECT_EQ(producer.CompanyName(), same.CompanyName());
}

TEST(Producer, CompanyNamesGivePrefixAndBrand)
{
    struct Case {
        const char* company;
        bool isMaker;
        const char* prefix;
        const char* brand;
    };
    const Case cases[] = {
        {"Veskara Optics", true, "VK", "VK"},
        {"  veskara OPTICS\t\r\n", true, "VK", "VK"}, // any letter case, blanks and controls around it
        {"Veskara Optics GmbH", false, "Veskara Optics GmbH", "VK"},
        {"VK", false, "VK", "VK"}, // not the maker's name, but the prefix is VK all the same
        {"ZUT RQ Partners", false, "ZUT RQ Partners", "ZUT"}, // ZUT is tested first
        {"Optik RQ", false, "Optik RQ", "RQ"},
        {"KALVO Systems", false, "KALVO Systems", "KALVO"},
        {"zut and rq", false, "zut and rq", "VK"}, // the codes are searched case-sensitively
        {"Other Firm", false, "Other Firm", "VK"},
        {"", false, "", "VK"}, // no company name: empty prefix, maker's brand
    };
    for (const Case& c : cases) {
        Producer producer(c.company, {5, 6, 5, 21});
        EXPECT_EQ(producer.IsDefaultProducer(), c.isMaker) << c.company;
        EXPECT_EQ(producer.GetPrefix(), c.prefix) << c.company;
        EXPECT_EQ(ModelNames::ChooseBrand(producer.GetPrefix()), c.brand) << c.company;
    }
}

TEST(Producer, VersionPartsAreCutToEightBits)
{
    EXPECT_EQ(Producer("x", {5, 6, 5, 21}).GetVersion(), (std::vector<uint8_t>{5, 6, 5, 21}));
    EXPECT_EQ(Producer("x", {0x107, 0x2FF, 0, 65535}).GetVersion(), (std::vector<uint8_t>{7, 255, 0, 255}));
}
