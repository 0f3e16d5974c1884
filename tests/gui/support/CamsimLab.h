// A camera network for window tests: the emulator program in a camera namespace of the test's own,
// the test's side at 10.97.0.1 on the veth gwt0 (see VethLab).
//
// Only for tests in a private namespace (TAMVIK_REQUIRE_NETNS first). The lab is taken down when it
// goes out of scope; should the test crash or be killed instead, the emulator is killed with it
// (ChildProcess) and the camera namespace and the folder go with the test's own namespaces
// (scripts/netns-run).
#pragma once

#include <memory>
#include <string>

#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/VethLab.h"

namespace tamvik::test {

class CamsimLab {
public:
    // `config` is a camsim configuration text; its cameras must lie in 10.97.0.0/24, away from .1 and .2.
    explicit CamsimLab(const std::string& config);
    ~CamsimLab();
    CamsimLab(const CamsimLab&) = delete;
    CamsimLab& operator=(const CamsimLab&) = delete;

    // What the emulator printed so far.
    std::string log() const;

    // The emulator's process, the camera namespace's name and the lab's folder, for the test that
    // checks that none of them outlives a test.
    pid_t emulatorPid() const { return camsim_->pid(); }
    const std::string& namespaceName() const { return lab_->name(); }
    const std::filesystem::path& folder() const { return folder_.path(); }

private:
    TempFolder folder_{"tamvik-gui-lab"};
    std::unique_ptr<VethLab> lab_;
    std::unique_ptr<ChildProcess> camsim_; // ends before the namespace is deleted
};

} // namespace tamvik::test
