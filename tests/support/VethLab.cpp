// A camera namespace made for one test, joined to the test's own private namespace by a veth pair.
#include "support/VethLab.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <exception>
#include <random>
#include <stdexcept>
#include <thread>

#include "UniqueFd.h"
#include "support/netns.h"

namespace tamvik::test {

namespace {

// Throws a runtime_error naming the whole command whenever runShell reports a nonzero status, so
// the constructor stops at the first failing step.
void run(const std::string& command)
{
    if (runShell(command) != 0)
        throw std::runtime_error("lab step failed: " + command);
}

} // namespace

VethLab::VethLab(Layout layout, const std::vector<std::string>& cameraAddresses) : layout_(std::move(layout))
{
    if (!inPrivateNetns())
        throw std::logic_error("the camera lab runs only in a private namespace");
    // The camera namespace is named in /run/netns: the test's own, so that should the test never
    // delete it (a crash, a kill) it goes with the test's mount namespace.
    if (!inPrivateMountNamespace())
        throw std::logic_error("the camera lab runs only in a mount namespace of the test's own "
                               "(scripts/netns-run)");
    std::random_device random;
    // The name joins the layout's prefix, the process id and a random number below one million,
    // such as "tamvik-lc-4321-57012", so two labs with the same layout get different names.
    name_ = layout_.name + "-" + std::to_string(::getpid()) + "-" + std::to_string(random() % 1000000);
    const std::string& test = layout_.testDevice;
    const std::string& camera = layout_.cameraDevice;
    // The namespace is added before the try block: if this step fails there is nothing to delete,
    // and once it exists, every later failure deletes it in the catch.
    run("ip netns add " + name_);
    try {
        const std::string in = "ip -n " + name_ + " ";
        // The camera end of the pair is moved straight into the camera namespace when the pair is
        // created.
        run("ip link add " + test + " type veth peer name " + camera + " netns " + name_);
        run("ip addr add " + layout_.subnet + ".1/24 dev " + test + " && ip link set " + test +
            " up && ip route replace default dev " + test);
        run(in + "link set lo up && " + in + "addr add " + layout_.subnet + ".2/24 dev " + camera);
        std::string batch;
        for (const auto& address : cameraAddresses)
            batch += "addr add " + address + "/32 dev " + camera + "\n";
        // All camera addresses go through a single ip batch read from standard input; with no
        // camera addresses this step is skipped.
        if (!batch.empty())
            run("printf '" + batch + "' | " + in + "-batch -");
        run(in + "link set " + camera + " up && " + in + "route add default dev " + camera);
        run("ip netns exec " + name_ + " sysctl -qw net.ipv4.conf.all.rp_filter=0");
    } catch (...) {
        // runShell rather than run, so a failing delete cannot replace the original exception that
        // is rethrown next.
        runShell("ip netns delete " + name_);
        throw;
    }
}

VethLab::~VethLab()
{
    // Failures are ignored here; errors from deleting the test-side device are silenced before the
    // namespace is deleted.
    runShell("ip link delete " + layout_.testDevice + " 2>/dev/null; ip netns delete " + name_);
}

void VethLab::runInside(const std::function<void()>& f) const
{
    std::exception_ptr failure;
    // setns changes only the calling thread's network namespace, so a fresh thread enters the
    // camera namespace and the caller's thread stays in the test namespace.
    std::thread inside([&] {
        try {
            const platform::UniqueFd ns(::open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC));
            if (!ns || ::setns(ns.get(), CLONE_NEWNET) != 0)
                throw std::runtime_error("cannot enter the camera namespace");
            f();
        } catch (...) {
            // An exception escaping a std::thread function would call std::terminate, so it is
            // stored here and rethrown after join.
            failure = std::current_exception();
        }
    });
    inside.join();
    if (failure)
        std::rethrow_exception(failure);
}

std::vector<std::string> VethLab::inside(const std::vector<std::string>& argv) const
{
    std::vector<std::string> out = {"ip", "netns", "exec", name_};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

std::string VethLab::neighbours() const
{
    return captureShell("ip neigh show dev " + layout_.testDevice);
}

} // namespace tamvik::test
