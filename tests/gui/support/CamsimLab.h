// A camera network for window tests: the emulator program in a camera namespace made for the test,
// joined to the test's own (private) namespace by a veth pair.
//
//   test namespace   gwt0 10.97.0.1/24, default route out of gwt0 (the discovery broadcast leaves there)
//        | veth
//   camera namespace gwc0 10.97.0.2/24 + every camera's address; camsim runs there
//
// Only for tests in a private namespace (TAMVIK_REQUIRE_NETNS first). The camera namespace has a
// unique name and is deleted again, which also removes the veth pair.
#pragma once

#include <string>
#include <sys/types.h>

namespace tamvik::test {

class CamsimLab {
public:
    // `config` is a camsim configuration text; its cameras must lie outside 10.97.0.1 and .2.
    explicit CamsimLab(const std::string& config);
    ~CamsimLab();
    CamsimLab(const CamsimLab&) = delete;
    CamsimLab& operator=(const CamsimLab&) = delete;

    // What the emulator printed so far.
    std::string log() const;

private:
    std::string namespace_;
    std::string folder_;
    pid_t camsim_ = -1;
};

} // namespace tamvik::test
