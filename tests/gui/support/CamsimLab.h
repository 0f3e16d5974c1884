// A camera network for window tests: the emulator program in a camera namespace of the test's own,
// the test's side at 10.97.0.1 on the veth gwt0 (see VethLab).
//
// Only for tests in a private namespace (TAMVIK_REQUIRE_NETNS first).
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

private:
    TempFolder folder_{"tamvik-gui-lab"};
    std::unique_ptr<VethLab> lab_;
    std::unique_ptr<ChildProcess> camsim_; // ends before the namespace is deleted
};

} // namespace tamvik::test
