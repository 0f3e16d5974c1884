// The ini reader's syntax: what counts as a section, a key and a value.
#include <gtest/gtest.h>

#include "IniFile.h"

using platform::IniFile;

TEST(IniFile, ReadsSectionsKeysAndValuesAsWritten)
{
    // The text starts with a UTF-8 byte-order mark, mixes CRLF and LF endings, and ends without a
    // newline. A key before any header belongs to no section. Lines without = or with an empty key
    // are dropped. Only the first = splits a line, and both ; and # start comment lines.
    IniFile ini("x.ini", "\xEF\xBB\xBF"
                         "orphan=before any header\r\n"
                         "[misc]\r\n"
                         "  last_ip =  10.1.2.3 \r\n"
                         "; a comment\n"
                         "# another\n"
                         "no equals sign\n"
                         "=no key\n"
                         "path=a=b\n"
                         "empty=\n"
                         "[ spaced name ]\n"
                         "k=v\n"
                         "[misc]\n"
                         "last_ip=ignored, first wins\n"
                         "added=later\n"
                         "[Misc]\n"
                         "[open\n"
                         "x=1\n"
                         "[a]b]\n"
                         "last=no newline at end");
    // A repeated [misc] merges into the first one instead of adding a section. [Misc] stays
    // separate. An unclosed [open and the line [a]b] still give the sections open and a, and
    // spaces around a name are trimmed.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"misc", "spaced name", "Misc", "open", "a"}));
    // Keys keep the order of their first appearance. A duplicate key keeps its first value, even
    // across the reopened section.
    EXPECT_EQ(ini.ReadSection("misc"), (std::vector<std::string>{"last_ip", "path", "empty", "added"}));
    // Spaces around the key and the value are trimmed, and the CR of a CRLF line does not end up
    // in the value.
    EXPECT_EQ(ini.ReadString("misc", "last_ip", "d"), "10.1.2.3");
    EXPECT_EQ(ini.ReadString("misc", "path", "d"), "a=b");
    // An empty value is returned as empty. The default applies only when the key or the section is
    // absent.
    EXPECT_EQ(ini.ReadString("misc", "empty", "d"), "");
    EXPECT_EQ(ini.ReadString("misc", "added", "d"), "later");
    EXPECT_EQ(ini.ReadString("spaced name", "k", "d"), "v");
    EXPECT_TRUE(ini.ReadSection("Misc").empty()); // names differ by case
    EXPECT_EQ(ini.ReadString("open", "x", "d"), "1");
    EXPECT_EQ(ini.ReadString("a", "last", "d"), "no newline at end");
    EXPECT_EQ(ini.ReadString("misc", "missing", "d"), "d");
    EXPECT_EQ(ini.ReadString("nowhere", "k", "d"), "d");
    EXPECT_TRUE(ini.ReadSection("nowhere").empty());
}

TEST(IniFile, AMissingFileOrAFolderHasNoSectionsAndSaysWhich)
{
    IniFile missing(std::string(TAMVIK_BINARY_DIR) + "/no such folder/none.ini");
    EXPECT_TRUE(missing.ReadSections().empty());
    EXPECT_EQ(missing.FileName(), std::string(TAMVIK_BINARY_DIR) + "/no such folder/none.ini");
    EXPECT_EQ(missing.Status(), IniFile::ReadStatus::Missing);

    // Opening a folder succeeds, so the failure shows only at read time and is reported as Folder
    // rather than Missing.
    IniFile folder(TAMVIK_BINARY_DIR); // opens for reading, fails at the first read
    EXPECT_TRUE(folder.ReadSections().empty());
    EXPECT_EQ(folder.Status(), IniFile::ReadStatus::Folder);
}
