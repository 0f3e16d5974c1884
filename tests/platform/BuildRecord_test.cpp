// The build record carries the company name and the four version numbers of the project.
#include <gtest/gtest.h>

#include "BuildRecord.h"

#include <string>

TEST(BuildRecord, VersionHasFourParts)
{
    EXPECT_EQ(std::string(platform::build::kVersionText),
              std::to_string(platform::build::kVersion[0]) + "." +
                  std::to_string(platform::build::kVersion[1]) + "." +
                  std::to_string(platform::build::kVersion[2]) + "." +
                  std::to_string(platform::build::kVersion[3]));
    EXPECT_FALSE(std::string(platform::build::kCompanyName).empty());
}
