// The settings store: golden files byte for byte, Get's two modes, the folder, and saves that fail.
#include <gtest/gtest.h>

#include "Setup2.h"
#include "support/Files.h"
#include "support/ScopedEnv.h"

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

using tamvik::test::readFile;
using tamvik::test::ScopedEnv;
using tamvik::test::TempFolder;
using tamvik::test::writeFile;

fs::path golden(const char* name)
{
    return fs::path(TAMVIK_SOURCE_DIR) / "tests/loader/golden/Setup2" / name;
}

// A fresh folder per test, removed afterwards.
class Setup2Files : public ::testing::Test {
protected:
    // Every file of the folder, so a leftover temporary shows.
    std::vector<std::string> listing() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    const TempFolder folder{"setup2"};
};

// Sets or clears an environment variable for one scope.
// The user "nobody", for what only a user other than root may not do.
std::optional<passwd> nobody()
{
    const passwd* entry = getpwnam("nobody");
    if (entry == nullptr || entry->pw_uid == 0)
        return std::nullopt;
    return *entry;
}

// Exit code of a child that runs the body as the given user; 125 when it could not become that user.
template <class Body> int exitCodeAs(const passwd& user, Body body)
{
    pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(user.pw_gid) != 0 || setuid(user.pw_uid) != 0)
            _exit(125);
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// 0 when the save raised EIniFileException with exactly this message, 1 when it went through, 2 for
// another message, 3 when the file could not even be read.
int saveOutcome(const fs::path& path, const std::string& message)
{
    try {
        Setup2 setup;
        setup.Load(path.string());
        setup.Get("misc", "last_ip", "192.168.7.7", true);
        setup.Save();
        return 1;
    } catch (const EIniFileException& e) {
        return e.Message() == message ? 0 : 2;
    } catch (const EVHException&) {
        return 3;
    }
}

} // namespace

TEST_F(Setup2Files, TheLoadersRunRewritesTheFileInItsSortedLayout)
{
    fs::path path = folder / "Tamvik.ini";
    fs::copy_file(golden("misc_zeta.in.ini"), path);
    Setup2 setup;
    setup.Load(path.string());
    EXPECT_EQ(setup.Get("misc", "last_ip", "192.168.1.10", false), "10.1.2.3");
    EXPECT_EQ(setup.Get("misc", "last_ip", "192.168.1.20", true), "192.168.1.20");
    setup.Save();
    EXPECT_EQ(readFile(path), readFile(golden("misc_zeta.out.ini")));
    EXPECT_EQ(listing(), std::vector<std::string>{"Tamvik.ini"});
}

TEST_F(Setup2Files, SectionsAndKeysAreWrittenInByteOrder)
{
    // B before a, upper case before '_' before lower case, bytes above 127 last; camera1 keeps its value.
    fs::path path = folder / "Tamvik.ini";
    fs::copy_file(golden("order.in.ini"), path);
    Setup2 setup;
    setup.Load(path.string());
    setup.Save();
    EXPECT_EQ(readFile(path), readFile(golden("order.out.ini")));
}

TEST_F(Setup2Files, AMissingFileIsReportedAndMadeByTheFirstSave)
{
    fs::path path = folder / "Tamvik.ini";
    Setup2 setup;
    try {
        setup.Load(path.string());
        FAIL() << "no exception";
    } catch (const ESETException& e) {
        EXPECT_EQ(e.Message(), path.string() + " - not found");
    }
    setup.Read(path.string());
    EXPECT_TRUE(setup.GetSections().empty());
    EXPECT_EQ(setup.Get("misc", "last_ip", "192.168.1.10", false), "192.168.1.10");
    setup.Save();
    EXPECT_EQ(readFile(path), readFile(golden("fresh.out.ini")));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(Setup2Files, GetStoresTheDefaultOnlyWhenMissingOrOverwriting)
{
    fs::path path = folder / "Tamvik.ini";
    writeFile(path, "[misc]\nlast_ip=10.0.0.7\nother=x\n");
    Setup2 setup;
    setup.Load(path.string());
    EXPECT_EQ(setup.Get("misc", "last_ip", "1.2.3.4", false), "10.0.0.7");
    EXPECT_EQ(setup.GetSections().at("misc").at("last_ip").text, "10.0.0.7");
    EXPECT_EQ(setup.Get("misc", "last_ip", "1.2.3.4", true), "1.2.3.4");
    EXPECT_EQ(setup.Get("misc", "last_ip", "5.6.7.8", false), "1.2.3.4");
    // A missing section is made with the key; an empty default is stored but not written.
    EXPECT_EQ(setup.Get("New", "k", "v", false), "v");
    EXPECT_EQ(setup.Get("misc", "empty", "", false), "");
    setup.Save();
    EXPECT_EQ(readFile(path), "[New]\r\nk=v\r\n\r\n[camera1]\r\n\r\n[camera2]\r\n\r\n"
                              "[misc]\r\nlast_ip=1.2.3.4\r\nother=x\r\n\r\n");
}

TEST_F(Setup2Files, ASaveThatCannotOpenItsFileRaises)
{
    Setup2 neverRead;
    try {
        neverRead.Save();
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "[Setup2] Varnhost.ini not opened");
    }

    Setup2 noFolder;
    noFolder.Read((folder / "gone" / "Tamvik.ini").string());
    try {
        noFolder.Save();
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "[Setup2] Varnhost.ini not opened");
    }
    EXPECT_TRUE(listing().empty());
    // The lock was released: the store still works.
    EXPECT_EQ(noFolder.Get("misc", "last_ip", "1.1.1.1", false), "1.1.1.1");
}

TEST_F(Setup2Files, AFailedWriteLeavesTheOldFileWhole)
{
    fs::path path = folder / "Tamvik.ini";
    const std::string old = "[misc]\r\nlast_ip=10.9.8.7\r\n\r\n";
    writeFile(path, old);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // In a child whose file-size limit is smaller than the new content, so every write past it fails
    // (for root too).
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        Setup2 setup;
        setup.Load(path.string());
        setup.Get("misc", "last_ip", "192.168.100.200", true);
        setup.Get("long", "text", std::string(4000, 'x'), false);
        rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            setup.Save();
        } catch (const EIniFileException& e) {
            _exit(e.Message() == "[Setup2] Varnhost.ini not written" ? 0 : 2);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save claimed success, 2: wrong message";
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(listing(), std::vector<std::string>{"Tamvik.ini"});

    // A save that succeeds keeps the file's permissions.
    Setup2 setup;
    setup.Load(path.string());
    setup.Save();
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// The save replaces the file by a rename, which asks only the folder's permission: a file that its
// owner made read-only, or another user's file, must still be refused as an open for writing would
// refuse it. Root may write any file, so the read-only file is saved there.
TEST_F(Setup2Files, AFileThisUserMayNotWriteIsNotReplaced)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const auto user = nobody();
    if (!user)
        GTEST_SKIP() << "no user nobody";
    ASSERT_EQ(chown(folder.path().c_str(), user->pw_uid, user->pw_gid), 0);
    const std::string old = "[misc]\r\nlast_ip=10.9.8.7\r\n\r\n";
    const fs::path path = folder / "Tamvik.ini";

    struct Case {
        const char* what;
        uid_t owner;
        fs::perms mode;
        bool asNobody;
        bool saved;
    };
    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const auto ownerWrites = readOnly | fs::perms::owner_write;
    const Case cases[] = {
        {"own file made read-only", user->pw_uid, readOnly, true, false},
        {"another user's file", 0, ownerWrites, true, false},
        {"own writable file", user->pw_uid, ownerWrites, true, true},
        {"read-only file, saved by root", user->pw_uid, readOnly, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path);
        writeFile(path, old);
        ASSERT_EQ(chown(path.c_str(), c.owner, user->pw_gid), 0);
        fs::permissions(path, c.mode);
        const auto save = [&] { return saveOutcome(path, "[Setup2] Varnhost.ini not opened"); };
        const int outcome = c.asNobody ? exitCodeAs(*user, save) : save();
        if (outcome == 3)
            GTEST_SKIP() << "the test folder is out of the user's reach";
        ASSERT_NE(outcome, 125) << "could not become nobody";
        EXPECT_EQ(outcome, c.saved ? 1 : 0) << "1: saved, 2: another message";
        if (c.saved) {
            EXPECT_NE(readFile(path).find("last_ip=192.168.7.7\r\n"), std::string::npos);
        } else {
            EXPECT_EQ(readFile(path), old);
        }
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, c.mode);
        EXPECT_EQ(listing(), std::vector<std::string>{"Tamvik.ini"});
    }
}

// Something in the settings file's place that cannot be read as one is named, with the file, in the
// store's own words; the store is then empty and its save refuses the place as the open would.
TEST_F(Setup2Files, AFolderOrAnUnreadableFileIsReportedByName)
{
    const fs::path path = folder / "Tamvik.ini";
    fs::create_directory(path);
    Setup2 setup;
    // Load finds no file there; the loader answers that with Read, which names the folder.
    EXPECT_THROW(setup.Load(path.string()), ESETException);
    try {
        setup.Read(path.string());
        ADD_FAILURE() << "no exception";
    } catch (const EVHException& e) {
        EXPECT_EQ(e.Message(), "[Setup2] the settings file is a folder: " + path.string());
    }
    EXPECT_TRUE(setup.GetSections().empty());
    try {
        setup.Save();
        ADD_FAILURE() << "saved over a folder";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "[Setup2] Varnhost.ini not opened");
    }
    EXPECT_TRUE(fs::is_directory(path));

    // A file that this user may not read (as root every file reads, so as another user).
    fs::remove(path);
    writeFile(path, "[misc]\r\nlast_ip=10.9.8.7\r\n");
    fs::permissions(path, fs::perms::owner_write);
    const auto user = nobody();
    if (geteuid() != 0 || !user)
        GTEST_SKIP() << "needs root and the user nobody to read as another user";
    ASSERT_EQ(chown(folder.path().c_str(), user->pw_uid, user->pw_gid), 0);
    ASSERT_EQ(chown(path.c_str(), user->pw_uid, user->pw_gid), 0);
    const int outcome = exitCodeAs(*user, [&] {
        Setup2 unreadable;
        try {
            unreadable.Read(path.string());
        } catch (const EVHException& e) {
            return e.Message() == "[Setup2] the settings file cannot be read: " + path.string() ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(outcome, 0) << "1: read as an empty file, 2: another message";
}

TEST(Setup2, TheApplicationDataFolderFollowsTheUsersDataHome)
{
    struct Case {
        const char* dataHome;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/op", "/home/op", "/data/op/Video Application/"},
        {"/data/op/", "/home/op", "/data/op/Video Application/"}, // no second slash
        {"", "/home/op", "/home/op/.local/share/Video Application/"},
        {"relative/path", "/home/op", "/home/op/.local/share/Video Application/"}, // not absolute: ignored
        {nullptr, "/home/op/", "/home/op/.local/share/Video Application/"},
    };
    for (const Case& c : cases) {
        ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(GetVideoApplicationDir(), c.expected) << (c.dataHome ? c.dataHome : "(unset)");
    }
}

TEST_F(Setup2Files, TheFolderIsCreatedWithItsParents)
{
    ScopedEnv dataHome("XDG_DATA_HOME", (folder / "a" / "b").c_str());
    std::string made = ForceVideoApplicationDir();
    EXPECT_EQ(made, (folder / "a" / "b" / "Video Application").string() + "/");
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_EQ(ForceVideoApplicationDir(), made); // an existing folder is fine
}
