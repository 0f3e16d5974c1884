// scripts/install-deps, which scripts/test and scripts/demo run first: it installs what is missing and
// stops the TFTP server's service only where its own install started it, never a service that the
// machine already ran. The script runs against stand-ins of the package and service tools placed
// first on its PATH, so nothing of this machine is installed, started or stopped.
#include <gtest/gtest.h>

#include "support/Files.h"
#include "support/netns.h"

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using tamvik::test::readFile;
using tamvik::test::TempFolder;

namespace {

// The stand-ins keep their state in $STATE: "missing" lists the packages not installed, "running"
// stands for the service of tftpd-hpa, "calls" logs every call that would change the machine (a
// service's as "stop tftpd-hpa", whichever tool makes it).
// Installing tftpd-hpa starts its service, as the package's own scripts do.
constexpr const char* kDpkgQuery = R"(#!/bin/sh
for package; do :; done
grep -qx "$package" "$STATE/missing" && exit 1
printf 'install ok installed'
)";
constexpr const char* kAptGet = R"(#!/bin/sh
echo "apt-get $*" >>"$STATE/calls"
case " $* " in *" tftpd-hpa "*) touch "$STATE/running" ;; esac
)";
constexpr const char* kService = R"(#!/bin/sh
[ "$1" = tftpd-hpa ] || exit 4
case "$2" in
status) [ -e "$STATE/running" ] ;;
*) echo "$2 tftpd-hpa" >>"$STATE/calls"; [ "$2" = stop ] && rm -f "$STATE/running"; exit 0 ;;
esac
)";
// The same service seen through systemctl, so that no call reaches the machine's own either way.
constexpr const char* kSystemctl = R"(#!/bin/sh
for unit; do :; done
[ "$unit" = tftpd-hpa ] || exit 4
case "$1" in
is-active | status) [ -e "$STATE/running" ] ;;
*) echo "$1 tftpd-hpa" >>"$STATE/calls"; [ "$1" = stop ] && rm -f "$STATE/running"; exit 0 ;;
esac
)";
constexpr const char* kSudo = R"(#!/bin/sh
exec "$@"
)";

struct Outcome {
    int status;
    std::string output;
    std::string calls;
    bool running;
};

Outcome runInstallDeps(const std::string& missing, bool running)
{
    TempFolder folder("tamvik-install-deps");
    const fs::path stubs = folder / "bin";
    const fs::path state = folder / "state";
    fs::create_directories(state);
    fs::create_directories(stubs);
    for (const auto& [name, text] :
         {std::pair{"dpkg-query", kDpkgQuery}, std::pair{"apt-get", kAptGet}, std::pair{"service", kService},
          std::pair{"systemctl", kSystemctl}, std::pair{"sudo", kSudo}})
        tamvik::test::writeProgram(stubs / name, text);
    folder.write("state/missing", missing);
    folder.write("state/calls", std::string());
    if (running)
        folder.write("state/running", std::string());
    const fs::path output = folder / "output";
    const std::string command = "STATE='" + state.string() + "' PATH='" + stubs.string() +
                                "':\"$PATH\" bash '" + TAMVIK_SOURCE_DIR "/scripts/install-deps' >'" +
                                output.string() + "' 2>&1";
    Outcome outcome;
    outcome.status = tamvik::test::runShell(command);
    outcome.output = readFile(output);
    outcome.calls = readFile(state / "calls");
    outcome.running = fs::exists(state / "running");
    return outcome;
}

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(InstallDeps, StopsOnlyTheTftpServiceItsOwnInstallStarted)
{
    constexpr const char* kInstall = "apt-get install -y -qq --no-install-recommends ";
    struct Case {
        const char* what;
        std::string missing; // one package a line
        bool runningBefore;
        std::string calls;
        bool runningAfter;
        const char* said; // a part of the output ("" for none)
    };
    const Case cases[] = {
        {"nothing missing, no service", "", false, "", false, ""},
        {"nothing missing, the machine's own service", "", true, "", true,
         "leaving this machine's tftpd-hpa"},
        {"another package missing, the machine's own service", "ffmpeg\n", true,
         "apt-get update -qq\n" + std::string(kInstall) + "ffmpeg\n", true,
         "leaving this machine's tftpd-hpa"},
        {"the server's package installed by this run", "tftpd-hpa\nffmpeg\n", false,
         "apt-get update -qq\n" + std::string(kInstall) + "tftpd-hpa ffmpeg\nstop tftpd-hpa\n", false,
         "stopping the tftpd-hpa service, which installing its package started"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = runInstallDeps(c.missing, c.runningBefore);
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        EXPECT_EQ(outcome.calls, c.calls);
        EXPECT_EQ(outcome.running, c.runningAfter);
        if (*c.said != '\0') {
            EXPECT_TRUE(has(outcome.output, c.said)) << outcome.output;
        } else {
            EXPECT_FALSE(has(outcome.output, "tftpd-hpa")) << outcome.output;
        }
    }
}

} // namespace
