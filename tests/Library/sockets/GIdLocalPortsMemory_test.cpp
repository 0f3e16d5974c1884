// What a port source keeps for busy cameras over many hours: only the holds that have not ended. The
// memory is counted by this program's own operator new and delete.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "GIdLocalPorts.h"
#include "support/PortClock.h"

// The replacements below free with free() what they took with malloc(); the compiler, seeing them
// inlined where a delete expression meets them, would take that for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<long long> liveBytes{0};

} // namespace

void* operator new(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    liveBytes += static_cast<long long>(malloc_usable_size(p));
    return p;
}

void operator delete(void* p) noexcept
{
    if (p == nullptr)
        return;
    liveBytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}

using namespace std::chrono_literals;

TEST(GIdLocalPortsMemory, ABusyCamerasRecordKeepsOnlyItsLiveHolds)
{
    // Twenty cameras, each read every 2 s for 16 hours on the kernel's default range of 28232 ports:
    // long enough for each camera's turn to go round the whole list. Each camera holds five ports at
    // any time, and that is all its record keeps: in no hour does the source hold more than twice
    // what it held after the first one, and a few kilobytes a camera.
    constexpr int kCameras = 20;
    tamvik::test::PortClock clock;
    std::vector<uint16_t> list;
    for (uint32_t port = 32768; port <= 60999; ++port)
        list.push_back(static_cast<uint16_t>(port));
    auto source = std::make_unique<GIdLocalPorts>(std::move(list), 10000, clock,
                                                  [](uint32_t camera) { return camera * 1409u; });
    const long long empty = liveBytes.load();
    long long afterAnHour = 0, most = 0;
    for (std::chrono::milliseconds t{0}; t < 16h; t += 2s) {
        for (uint32_t camera = 1; camera <= kCameras; ++camera) {
            clock.Set(t + camera * 1ms);
            const uint16_t port = source->Take(camera);
            source->Bound(port, camera);
            clock.Advance(200us);
            source->Ended(port, camera);
        }
        if (t % 1h == 0ms) {
            const long long held = liveBytes.load() - empty;
            most = std::max(most, held);
            if (t == 1h)
                afterAnHour = held;
        }
    }
    EXPECT_EQ(source->Cameras(), static_cast<std::size_t>(kCameras));
    EXPECT_LE(most, 2 * afterAnHour) << afterAnHour << " bytes after an hour";
    EXPECT_LE(most, kCameras * 4096) << "bytes for " << kCameras << " cameras";
}
