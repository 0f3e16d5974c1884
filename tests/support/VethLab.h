// A camera namespace made for one test, joined to the test's own private namespace by a veth pair.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tamvik::test {

//   test namespace    <testDevice>   <subnet>.1/24, default route out of it (the discovery broadcast
//        | veth                                      leaves there)
//   camera namespace  <cameraDevice> <subnet>.2/24 + every camera's address as /32, default route
//                                     out of it; reverse-path filtering off
//
// Only for tests that run in a private namespace (TAMVIK_REQUIRE_NETNS first) with a mount namespace
// of their own (scripts/netns-run gives both): the constructor refuses to run anywhere else. The
// camera namespace gets a unique name in the test's own /run/netns and is deleted again, which also
// removes the veth pair; a test that ends without deleting it leaves it to no one, since it goes
// with the test's mount namespace once no process is left in it.
class VethLab {
public:
    struct Layout {
        std::string subnet;       // the first three octets, such as "10.98.0"
        std::string testDevice;   // such as "lct0"
        std::string cameraDevice; // such as "lcc0"
        std::string name;         // the namespace's name begins with it, such as "tamvik-lc"
    };

    // Camera addresses in dotted form, inside the subnet and away from .1 and .2.
    VethLab(Layout layout, const std::vector<std::string>& cameraAddresses);
    ~VethLab();
    VethLab(const VethLab&) = delete;
    VethLab& operator=(const VethLab&) = delete;

    const std::string& name() const { return name_; }
    // Runs f on a thread that has entered the camera namespace, so that the sockets f makes belong
    // there; an exception of f reaches the caller.
    void runInside(const std::function<void()>& f) const;
    // The command line that runs argv in the camera namespace.
    std::vector<std::string> inside(const std::vector<std::string>& argv) const;
    // The test side's neighbour table for the veth (`ip neigh show dev <testDevice>`).
    std::string neighbours() const;

private:
    Layout layout_;
    std::string name_;
};

} // namespace tamvik::test
