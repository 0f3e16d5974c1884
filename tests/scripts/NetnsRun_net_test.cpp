// scripts/netns-run seen from the program that it runs: the project's folder and a build folder given
// with --keep stay in view wherever they lie, below /tmp, below a TMPDIR or around one, while the
// temporary folder that the program writes in is its own and is gone after it, TMPDIR or not.
//
// Each case lays out a project (a copy of the script) and a build folder (the program, a shell
// script) in a folder below /tmp or in one outside it, and runs the program through that copy. The
// folder outside /tmp is /var/tmp with an empty file system mounted on it in this test's own mount
// namespace, so nothing of the machine's /var/tmp is seen or changed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "support/Files.h"
#include "support/netns.h"

namespace fs = std::filesystem;
using namespace tamvik::test;

namespace {

const fs::path kOutside = "/var/tmp";

// Runs inside: prints the project's and the build's marks, then the file it made in its temporary
// folder; fails where a folder is out of view or the temporary folder shows what lies outside it.
constexpr const char* kProbe = R"(#!/bin/sh
set -e
cat "$1/mark" "$2/mark"
temporary=${TMPDIR:-/tmp}
[ ! -e "$temporary/left-outside" ] || { echo "the temporary folder is not the program's own"; exit 3; }
[ ! -e /tmp/left-outside ] || { echo "/tmp is not the program's own"; exit 3; }
made=$(mktemp)
echo "$made"
)";

// Every name below the folder, recursively.
std::set<std::string> namesBelow(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator i(folder, error), end; !error && i != end; i.increment(error))
        names.insert(i->path().string());
    return names;
}

// The last line of the text, without its line end.
std::string lastLine(std::string text)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text.substr(text.rfind('\n') + 1); // npos + 1 is 0: a text of one line
}

// What a command printed (standard output and error) and its exit status.
struct Ran {
    int status;
    std::string output;
};

// Runs the command line in the shell with its output in a file below /tmp, removed afterwards.
Ran runShellCapturing(const std::string& command)
{
    const TempFolder folder("tamvik-netns-run-output");
    const fs::path output = folder / "output";
    const int status = runShell(command + " >" + output.string() + " 2>&1");
    return {status, readFile(output)};
}

class NetnsRun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        script = readFile(fs::path(TAMVIK_SOURCE_DIR) / "scripts" / "netns-run");
        // Mounted once for the test program, whose mount namespace is its own.
        if (inPrivateNetns() && inPrivateMountNamespace() && fs::is_directory(kOutside))
            outsideMounted = runShell("mount -t tmpfs -o mode=1777 tamvik-outside " + kOutside.string()) == 0;
    }

    void SetUp() override
    {
        TAMVIK_REQUIRE_NETNS();
        ASSERT_TRUE(inPrivateMountNamespace()) << "mounts only in a mount namespace of the test's own";
        ASSERT_FALSE(script.empty());
        ASSERT_TRUE(outsideMounted) << "an empty file system on " << kOutside;
    }

    // A project below root: its scripts/netns-run and its mark.
    static fs::path makeProject(const fs::path& root)
    {
        const fs::path project = root / "clone";
        fs::create_directories(project / "scripts");
        writeProgram(project / "scripts" / "netns-run", script);
        writeFile(project / "mark", "project in view\n");
        return project;
    }

    static void makeBuild(const fs::path& build)
    {
        fs::create_directories(build);
        writeProgram(build / "probe", kProbe);
        writeFile(build / "mark", "build in view\n");
    }

    static inline std::string script;
    static inline bool outsideMounted = false;
};

// Where a case puts things: below /tmp (inside) or outside it; paths relative to that folder.
struct Layout {
    const char* name;
    bool projectInTmp;
    const char* build; // relative to the project's parent, below /tmp or outside it
    bool buildInTmp;
    const char* tmpdir; // none: TMPDIR unset
    bool tmpdirInTmp;
    bool tmpdirExists;
};

const Layout kLayouts[] = {
    {"InTreeBuildOutsideTmp", false, "clone/build", false, nullptr, false, false},
    {"InTreeBuildOfACloneInTmp", true, "clone/build", true, nullptr, false, false},
    {"BuildBelowTmp", false, "build", true, nullptr, false, false},
    {"BuildBelowTmpdirBelowTmp", false, "t/build", true, "t", true, true},
    {"TmpdirInsideTheBuildBelowTmp", false, "build", true, "build/t", true, true},
    {"BuildBelowTmpdirOutsideTmp", false, "t/build", false, "t", false, true},
    {"TmpdirOutsideTmpInsideTheBuild", false, "build", false, "build/t", false, true},
    {"TmpdirInsideACloneInTmp", true, "clone/build", true, "clone/t", true, true},
    {"MissingTmpdirInsideACloneInTmp", true, "clone/build", true, "clone/t", true, false},
};

TEST_F(NetnsRun, KeepsProjectAndBuildInViewAndTheTemporaryFolderPrivate)
{
    for (const auto& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        TempFolder inTmp("tamvik-netns-run");
        ASSERT_EQ(inTmp.path().string().rfind("/tmp/", 0), 0u) << "this test's temporary folder is /tmp";
        const fs::path outside = kOutside / inTmp.path().filename();
        fs::create_directories(outside);
        const fs::path project = makeProject(layout.projectInTmp ? inTmp.path() : outside);
        const fs::path build = (layout.buildInTmp ? inTmp.path() : outside) / layout.build;
        makeBuild(build);
        std::optional<fs::path> tmpdir;
        if (layout.tmpdir) {
            tmpdir = (layout.tmpdirInTmp ? inTmp.path() : outside) / layout.tmpdir;
            if (layout.tmpdirExists) {
                fs::create_directories(*tmpdir);
                writeFile(*tmpdir / "left-outside", "");
            }
        }
        writeFile("/tmp/left-outside", "");
        const auto before = namesBelow(inTmp.path());
        const auto beforeOutside = namesBelow(outside);

        std::string command = "env ";
        command += tmpdir ? "TMPDIR=" + tmpdir->string() : std::string("-u TMPDIR");
        command += " " + (project / "scripts" / "netns-run").string() + " --keep " + build.string() + " " +
                   (build / "probe").string() + " " + project.string() + " " + build.string();
        const auto [status, seen] = runShellCapturing(command);
        fs::remove("/tmp/left-outside");

        EXPECT_EQ(status, 0) << seen;
        EXPECT_EQ(seen.rfind("project in view\nbuild in view\n", 0), 0u) << seen;
        const std::string made = lastLine(seen);
        EXPECT_FALSE(!made.empty() && fs::exists(made)) << "the program's file outlived it: " << made;
        EXPECT_EQ(namesBelow(inTmp.path()), before) << "files left below /tmp";
        EXPECT_EQ(namesBelow(outside), beforeOutside) << "files left outside /tmp";
        fs::remove_all(outside);
    }
}

// A folder that holds the temporary folder cannot be kept in view: the command does not run.
TEST_F(NetnsRun, RefusesToKeepTheTemporaryFolderItself)
{
    TempFolder here("tamvik-netns-run");
    const fs::path project = makeProject(here.path());
    for (const char* folder : {"/tmp", "/"}) {
        SCOPED_TRACE(folder);
        const auto [status, output] =
            runShellCapturing((project / "scripts" / "netns-run").string() + " --keep " + folder + " touch " +
                              (here / "ran").string());
        EXPECT_NE(status, 0);
        EXPECT_NE(output.find("it holds the temporary folder"), std::string::npos) << output;
        EXPECT_FALSE(fs::exists(here / "ran"));
    }
}

} // namespace
