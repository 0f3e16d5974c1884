// Keeps loader tests away from the machine's own network configuration: outside a private network
// namespace, the loader's default IP helper is an empty substitute, so no phantom address is added
// and no neighbour entry deleted on the host. Tests in a namespace of their own keep the real one.
#include "IpHelper.h"
#include "support/FakeIpHelper.h"
#include "support/netns.h"

namespace {

struct HostNetworkGuard {
    HostNetworkGuard()
    {
        if (!tamvik::test::inPrivateNetns())
            platform::installIpHelper(&empty);
    }
    tamvik::test::FakeIpHelper empty;
};

const HostNetworkGuard guard;

} // namespace
