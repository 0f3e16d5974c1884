// scripts/netns-run seen from the program that it runs: the project's folder and a build folder given
// with --keep stay in view wherever they lie, below /tmp, below a TMPDIR or around one, by the paths
// they were named by, through symbolic links too, while the temporary folder that the program writes
// in is its own and is gone after it, TMPDIR or not; and the program starts in its caller's working
// folder as that path is seen inside.
//
// Each case lays out a project (a copy of the script) and a build folder (the program, a shell
// script) in a folder below /tmp or in one outside it, and runs the program through that copy. The
// folder outside /tmp is an empty file system that this test mounts in its own mount namespace, so
// nothing of the machine's folder under it is seen or changed. It goes on a folder that neither holds
// nor lies in the project's sources, its build folder or the test's working folder (/var/tmp, unless a
// checkout or a build lies there, as mktemp -d puts it with TMPDIR=/var/tmp), so that the test runs
// from any checkout and build folder as every other test does.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/Files.h"
#include "support/netns.h"

namespace fs = std::filesystem;
using namespace tamvik::test;

namespace {

// The folders that may stand for one outside /tmp, tried in turn, those that usually hold nothing
// first. None lies in another, so that the project, its build folder and the working folder, one in
// each, still leave one free.
const char* const kOutsideChoices[] = {"/var/tmp", "/media", "/mnt", "/srv"};

// Runs inside: prints the marks of the folders that it is given (the project's, the kept ones), then
// the file it made in its temporary folder; fails where a folder is out of view or the temporary
// folder shows what lies outside it.
constexpr const char* kProbe = R"(#!/bin/sh
set -e
for folder; do cat "$folder/mark"; done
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

// The file that the path names through its links, by device and inode; none where it is out of reach.
std::optional<std::pair<dev_t, ino_t>> fileId(const fs::path& path)
{
    struct stat about {};
    if (stat(path.c_str(), &about) != 0)
        return std::nullopt;
    return std::pair{about.st_dev, about.st_ino};
}

// True when the path is the folder or lies in it, name by name.
bool isIn(const fs::path& path, const fs::path& folder)
{
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

// Mounts an empty file system on the first of kOutsideChoices that lies in none of the folders given
// and hides none of them: each still names the same folder with it mounted, by whatever links. Returns
// that choice, or an empty path when there is none.
fs::path mountOutside(const std::vector<fs::path>& inView)
{
    for (const fs::path choice : kOutsideChoices) {
        std::error_code error;
        const fs::path folder = fs::canonical(choice, error);
        if (error || !fs::is_directory(folder))
            continue;
        std::vector<std::optional<std::pair<dev_t, ino_t>>> ids;
        bool inAFolder = false;
        for (const auto& path : inView) {
            ids.push_back(fileId(path));
            const fs::path physical = fs::weakly_canonical(path, error);
            inAFolder = inAFolder || (!error && isIn(folder, physical));
        }
        if (inAFolder || runShell("mount -t tmpfs -o mode=1777 tamvik-outside " + folder.string()) != 0)
            continue;
        if (std::ranges::equal(inView, ids, {}, fileId))
            return folder;
        // One left mounted would hide what the next choice is checked against.
        if (runShell("umount " + folder.string()) != 0)
            return {};
    }
    return {};
}

class NetnsRun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        script = readFile(fs::path(TAMVIK_SOURCE_DIR) / "scripts" / "netns-run");
        // Mounted once for the test program, whose mount namespace is its own. The working folder
        // counts by the name that the wrapper enters it by as well as by its own.
        if (inPrivateNetns() && inPrivateMountNamespace()) {
            std::vector<fs::path> inView = {TAMVIK_SOURCE_DIR, TAMVIK_BINARY_DIR, fs::current_path()};
            if (const char* pwd = std::getenv("PWD"))
                inView.emplace_back(pwd);
            outside = mountOutside(inView);
        }
    }

    void SetUp() override
    {
        TAMVIK_REQUIRE_NETNS();
        ASSERT_TRUE(inPrivateMountNamespace()) << "mounts only in a mount namespace of the test's own";
        ASSERT_FALSE(script.empty());
        ASSERT_FALSE(outside.empty()) << "an empty file system outside /tmp that hides neither the project, "
                                         "its build folder nor the working folder";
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
    static inline fs::path outside; // the empty file system outside /tmp
};

// The folders of one case: one below /tmp and one in the folder outside it, both removed afterwards. A
// path of a case names its folder first, "{tmp}/…" or "{out}/…"; any other path stands as it is
// written (a relative link target, /tmp).
class CaseFolders {
public:
    explicit CaseFolders(const fs::path& outside) : outside_(outside / inTmp_.path().filename())
    {
        fs::create_directories(outside_);
    }
    ~CaseFolders() { fs::remove_all(outside_); }
    CaseFolders(const CaseFolders&) = delete;
    CaseFolders& operator=(const CaseFolders&) = delete;

    const fs::path& inTmp() const { return inTmp_.path(); }
    const fs::path& outside() const { return outside_; }

    std::string operator()(const std::string& path) const
    {
        for (const auto& [name, folder] : {std::pair{"{tmp}", inTmp()}, std::pair{"{out}", outside()}})
            if (path.rfind(name, 0) == 0)
                return folder.string() + path.substr(std::string(name).size());
        return path;
    }

    // Makes each symbolic link (a path of the case) to its target, as written or a path of the case.
    void makeLinks(const std::vector<std::pair<const char*, const char*>>& links) const
    {
        for (const auto& [link, target] : links) {
            const fs::path at = (*this)(link);
            fs::create_directories(at.parent_path());
            fs::create_symlink((*this)(target), at);
        }
    }

private:
    TempFolder inTmp_{"tamvik-netns-run"};
    fs::path outside_;
};

// Where a case puts things, as paths of the case.
struct Layout {
    const char* name;
    const char* project;          // where the clone lies
    const char* build;            // where the build folder lies
    const char* tmpdir = nullptr; // none: TMPDIR unset
    bool tmpdirExists = true;
    std::vector<std::pair<const char*, const char*>> links = {}; // symbolic links and their targets
    const char* projectAs = nullptr; // the clone by the path that its script is run by; none: project
    const char* buildAs = nullptr;   // the build by the path given to --keep and to the program
    const char* alsoKept = nullptr;  // one more folder given to --keep, before the build
};

const Layout kLayouts[] = {
    {.name = "InTreeBuildOutsideTmp", .project = "{out}/clone", .build = "{out}/clone/build"},
    {.name = "InTreeBuildOfACloneInTmp", .project = "{tmp}/clone", .build = "{tmp}/clone/build"},
    {.name = "BuildBelowTmp", .project = "{out}/clone", .build = "{tmp}/build"},
    {.name = "BuildBelowTmpdirBelowTmp",
     .project = "{out}/clone",
     .build = "{tmp}/t/build",
     .tmpdir = "{tmp}/t"},
    {.name = "TmpdirInsideTheBuildBelowTmp",
     .project = "{out}/clone",
     .build = "{tmp}/build",
     .tmpdir = "{tmp}/build/t"},
    {.name = "BuildBelowTmpdirOutsideTmp",
     .project = "{out}/clone",
     .build = "{out}/t/build",
     .tmpdir = "{out}/t"},
    {.name = "TmpdirOutsideTmpInsideTheBuild",
     .project = "{out}/clone",
     .build = "{out}/build",
     .tmpdir = "{out}/build/t"},
    {.name = "TmpdirInsideACloneInTmp",
     .project = "{tmp}/clone",
     .build = "{tmp}/clone/build",
     .tmpdir = "{tmp}/clone/t"},
    {.name = "MissingTmpdirInsideACloneInTmp",
     .project = "{tmp}/clone",
     .build = "{tmp}/clone/build",
     .tmpdir = "{tmp}/clone/t",
     .tmpdirExists = false},
    // Kept folders whose names share a beginning: neither lies in the other.
    {.name = "KeptFoldersThatShareAPrefix",
     .project = "{out}/clone",
     .build = "{tmp}/p/ab",
     .alsoKept = "{tmp}/p/a"},
    {.name = "BuildInAnotherKeptFolder",
     .project = "{out}/clone",
     .build = "{tmp}/p/build",
     .alsoKept = "{tmp}/p"},
    // A build folder named through symbolic links, as CMake keeps it (ln -s "$(mktemp -d)" link).
    {.name = "BuildThroughALinkBelowTmp",
     .project = "{out}/clone",
     .build = "{tmp}/real",
     .tmpdir = "{tmp}/link/t",
     .links = {{"{tmp}/link", "{tmp}/real"}},
     .buildAs = "{tmp}/link"},
    {.name = "BuildThroughAChainOfRelativeLinksBelowTmp",
     .project = "{out}/clone",
     .build = "{tmp}/real/build",
     .links = {{"{tmp}/a/l1", "../l2"}, {"{tmp}/l2", "real/build"}},
     .buildAs = "{tmp}/a/l1"},
    {.name = "BuildOutsideTmpThroughALinkBelowTmp",
     .project = "{out}/clone",
     .build = "{out}/build",
     .links = {{"{tmp}/link", "{out}/build"}},
     .buildAs = "{tmp}/link"},
    {.name = "BuildBelowTmpThroughLinksOutsideAndBelowTmp",
     .project = "{out}/clone",
     .build = "{tmp}/build",
     .links = {{"{out}/link", "{tmp}/l2"}, {"{tmp}/l2", "{tmp}/build"}},
     .buildAs = "{out}/link"},
    {.name = "BuildThroughALinkInACloneInTmp",
     .project = "{tmp}/clone",
     .build = "{tmp}/b/build",
     .links = {{"{tmp}/x/l2", "../b/build"}, {"{tmp}/clone/build", "../x/l2"}},
     .buildAs = "{tmp}/clone/build"},
    {.name = "BuildKeptByItsLinkAndByItself",
     .project = "{out}/clone",
     .build = "{tmp}/real",
     .links = {{"{tmp}/link", "real"}},
     .buildAs = "{tmp}/link",
     .alsoKept = "{tmp}/real"},
    {.name = "BuildInAnotherKeptFolderThroughALink",
     .project = "{out}/clone",
     .build = "{tmp}/p/build",
     .links = {{"{tmp}/link", "p/build"}},
     .buildAs = "{tmp}/link",
     .alsoKept = "{tmp}/p"},
    // The project's own folder run through a link, its build in it or beside it.
    {.name = "CloneInTmpThroughALinkBelowTmp",
     .project = "{tmp}/clone",
     .build = "{tmp}/clone/build",
     .links = {{"{tmp}/src", "clone"}},
     .projectAs = "{tmp}/src",
     .buildAs = "{tmp}/src/build"},
    {.name = "CloneOutsideTmpThroughALinkBelowTmp",
     .project = "{out}/clone",
     .build = "{tmp}/build",
     .links = {{"{tmp}/src", "{out}/clone"}},
     .projectAs = "{tmp}/src"},
};

TEST_F(NetnsRun, KeepsProjectAndBuildInViewAndTheTemporaryFolderPrivate)
{
    for (const auto& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        const CaseFolders at(outside);
        ASSERT_EQ(at.inTmp().string().rfind("/tmp/", 0), 0u) << "this test's temporary folder is /tmp";
        const fs::path project = makeProject(fs::path(at(layout.project)).parent_path());
        ASSERT_EQ(project, at(layout.project));
        const fs::path build = at(layout.build);
        makeBuild(build);
        std::vector<std::string> kept;
        if (layout.alsoKept) {
            kept.push_back(at(layout.alsoKept));
            fs::create_directories(kept.back());
            if (!fs::exists(kept.back() + "/mark"))
                writeFile(kept.back() + "/mark", "kept in view\n");
        }
        at.makeLinks(layout.links);
        const std::string buildAs = at(layout.buildAs ? layout.buildAs : layout.build);
        kept.push_back(buildAs);
        std::optional<fs::path> tmpdir;
        if (layout.tmpdir) {
            tmpdir = at(layout.tmpdir);
            if (layout.tmpdirExists) {
                fs::create_directories(*tmpdir);
                writeFile(*tmpdir / "left-outside", "");
            }
        }
        writeFile("/tmp/left-outside", "");
        const auto before = namesBelow(at.inTmp());
        const auto beforeOutside = namesBelow(at.outside());

        const std::string projectAs = at(layout.projectAs ? layout.projectAs : layout.project);
        std::string command = "env ";
        command += tmpdir ? "TMPDIR=" + tmpdir->string() : std::string("-u TMPDIR");
        command += " " + projectAs + "/scripts/netns-run";
        for (const auto& folder : kept)
            command += " --keep " + folder;
        command += " " + buildAs + "/probe " + projectAs;
        std::string marks = readFile(project / "mark");
        for (const auto& folder : kept) {
            command += " " + folder;
            marks += readFile(folder + "/mark");
        }
        const auto [status, seen] = runShellCapturing(command);
        fs::remove("/tmp/left-outside");

        EXPECT_EQ(status, 0) << seen;
        EXPECT_EQ(seen.rfind(marks, 0), 0u) << seen;
        const std::string made = lastLine(seen);
        EXPECT_FALSE(!made.empty() && fs::exists(made)) << "the program's file outlived it: " << made;
        EXPECT_EQ(namesBelow(at.inTmp()), before) << "files left below /tmp";
        EXPECT_EQ(namesBelow(at.outside()), beforeOutside) << "files left outside /tmp";
    }
}

// Where a command is started: the working folder as the caller names it, and the folder that this
// is; the folders and links are paths of the case, and the project lies in {tmp}/clone.
struct Start {
    const char* name;
    const char* from;
    const char* folder;
    std::vector<std::pair<const char*, const char*>> links = {};
    const char* kept = nullptr;   // given to --keep
    bool isTheFolder = false;     // inside, from is that very folder, else a new empty one
    const char* pwd = nullptr;    // PWD when it names another folder than from (as CTest leaves it)
    const char* seenAs = nullptr; // where the command starts; none: from
};

const Start kStarts[] = {
    {.name = "UnkeptFolderBelowTmp", .from = "{tmp}/x", .folder = "{tmp}/x"},
    {.name = "UnkeptFolderBelowTmpThroughALink",
     .from = "{tmp}/link/sub",
     .folder = "{tmp}/x/sub",
     .links = {{"{tmp}/link", "x"}}},
    {.name = "TheTemporaryFolder", .from = "/tmp", .folder = "/tmp"},
    {.name = "KeptFolder", .from = "{tmp}/x", .folder = "{tmp}/x", .kept = "{tmp}/x", .isTheFolder = true},
    {.name = "FolderInAKeptFolder",
     .from = "{tmp}/x/sub",
     .folder = "{tmp}/x/sub",
     .kept = "{tmp}/x",
     .isTheFolder = true},
    {.name = "KeptFolderThroughTheLinkItIsKeptBy",
     .from = "{tmp}/link",
     .folder = "{tmp}/x",
     .links = {{"{tmp}/link", "{tmp}/x"}},
     .kept = "{tmp}/link",
     .isTheFolder = true},
    {.name = "KeptFolderThroughAnotherLink",
     .from = "{tmp}/a/link",
     .folder = "{tmp}/x",
     .links = {{"{tmp}/a/link", "../x"}},
     .kept = "{tmp}/x",
     .isTheFolder = true},
    {.name = "KeptFolderByAPwdThatNamesAnotherFolder",
     .from = "{tmp}/link",
     .folder = "{tmp}/x",
     .links = {{"{tmp}/link", "x"}},
     .kept = "{tmp}/link",
     .isTheFolder = true,
     .pwd = "{tmp}",
     .seenAs = "{tmp}/x"},
    {.name = "TheProjectsFolder", .from = "{tmp}/clone", .folder = "{tmp}/clone", .isTheFolder = true},
    {.name = "FolderOutsideTmp", .from = "{out}/x", .folder = "{out}/x", .isTheFolder = true},
    {.name = "FolderOutsideTmpThroughALinkBelowTmp",
     .from = "{tmp}/link",
     .folder = "{out}/x",
     .links = {{"{tmp}/link", "{out}/x"}},
     .isTheFolder = true},
};

// The command starts at the working folder's path as seen inside: a kept folder and one outside
// /tmp are the machine's own, any other below /tmp is a new empty one, and the command writes nothing
// in the machine's /tmp through it.
TEST_F(NetnsRun, StartsInTheWorkingFolderAsSeenInside)
{
    for (const auto& start : kStarts) {
        SCOPED_TRACE(start.name);
        const CaseFolders at(outside);
        const fs::path project = makeProject(at.inTmp());
        const fs::path folder = at(start.folder);
        fs::create_directories(folder);
        writeFile(folder / "old", "");
        at.makeLinks(start.links);
        const auto before = namesBelow(at.inTmp());
        const auto beforeOutside = namesBelow(at.outside());

        const auto [status, seen] = runShellCapturing(
            "cd " + at(start.from) + " && export PWD" + (start.pwd ? "=" + at(start.pwd) : std::string()) +
            " && " + (project / "scripts" / "netns-run").string() +
            (start.kept ? " --keep " + at(start.kept) : std::string()) +
            " sh -c 'pwd; ls -A; echo new >./new'");
        const bool wrote = fs::exists(folder / "new");
        fs::remove(folder / "new");

        EXPECT_EQ(status, 0) << seen;
        EXPECT_EQ(seen.substr(0, seen.find('\n')), at(start.seenAs ? start.seenAs : start.from)) << seen;
        EXPECT_EQ(seen.find("\nold\n") != std::string::npos, start.isTheFolder) << seen;
        EXPECT_EQ(wrote, start.isTheFolder);
        EXPECT_EQ(namesBelow(at.inTmp()), before) << "files left below /tmp";
        EXPECT_EQ(namesBelow(at.outside()), beforeOutside) << "files left outside /tmp";
        fs::remove(folder / "old");
    }
}

// A folder that holds the temporary folder cannot be kept in view, whatever name it is given: the
// command does not run.
TEST_F(NetnsRun, RefusesToKeepTheTemporaryFolderItself)
{
    TempFolder here("tamvik-netns-run");
    const fs::path project = makeProject(here.path());
    fs::create_symlink("../..", here / "clone" / "up");
    // The case's folder up a name, a link to /tmp (clone/up, to ../..), and that link up a name.
    const std::vector<std::string> folders = {"/tmp",
                                              "/",
                                              "/tmp/.",
                                              (here / "..").string(),
                                              (here / "clone/up").string(),
                                              (here / "clone/up/..").string()};
    for (const auto& folder : folders) {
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
