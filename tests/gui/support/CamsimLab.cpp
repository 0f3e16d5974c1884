// A camera network for window tests: camsim in a camera namespace of the test's own.
#include "support/CamsimLab.h"

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/netns.h"

namespace tamvik::test {

namespace {

// The emulator binary is taken from the build tree, so the tests need it built beforehand.
const std::string kCamsim = std::string(TAMVIK_BINARY_DIR) + "/tools/camsim/camsim";

// The addresses of the configuration's cameras, one a line, as camsim lists them.
std::vector<std::string> cameraAddresses(const std::string& configFile)
{
    // Camsim itself reads the configuration and reports its camera addresses, so the lab is sized
    // before the emulator runs.
    std::istringstream lines(captureShell(kCamsim + " --config " + configFile + " --list-addresses"));
    std::vector<std::string> out;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

} // namespace

CamsimLab::CamsimLab(const std::string& config)
{
    const std::string configFile = (folder_ / "cameras.conf").string();
    writeFile(configFile, config);
    lab_ = std::make_unique<VethLab>(VethLab::Layout{"10.97.0", "gwt0", "gwc0", "tamvik-gl"},
                                     cameraAddresses(configFile));
    // The emulator runs inside the lab's camera namespace, its output going to camsim.log, which
    // log() reads back.
    camsim_ = std::make_unique<ChildProcess>(lab_->inside({kCamsim, "--config", configFile}),
                                             folder_ / "camsim.log");
    // Polls every 20 ms for up to 60 s; a failed start, an early exit or the deadline throws with
    // the log so far.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (log().find("camsim: ready") == std::string::npos) {
        if (!camsim_->started() || camsim_->exited() || std::chrono::steady_clock::now() > end)
            throw std::runtime_error("camsim did not get ready: " + log());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Members are destroyed in reverse order: camsim_ ends first, then lab_, then folder_.
CamsimLab::~CamsimLab() = default;

std::string CamsimLab::log() const
{
    // Rereads the whole file on each call.
    return readFile(folder_ / "camsim.log");
}

} // namespace tamvik::test
