// What a port source keeps over hours, for busy cameras, for cameras read once and after a burst: only
// the holds that have not ended, and cameras only while they have such holds. The memory is counted by
// this program's own operator new and delete, and no probe of the source's own sweeps it.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "GIdLocalPorts.h"
#include "support/PortClock.h"
#include "support/Ports.h"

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

namespace {

using Time = std::chrono::nanoseconds;

// A port source of the kernel's default range of 28232 ports, each camera from a place of its own,
// on the test's clock; its bytes are counted from its making on.
class CountedSource {
public:
    explicit CountedSource(tamvik::test::PortClock& time)
        : source(std::make_unique<GIdLocalPorts>(tamvik::test::range(32768, 28232), 10000, time,
                                                 [](uint32_t camera) { return camera * 1409u; })),
          clock(time), made(liveBytes.load())
    {
    }
    // One transfer to the camera at the time, lasting 200 us, from the port it returns.
    uint16_t Read(uint32_t camera, Time at)
    {
        clock.Set(at);
        const uint16_t port = source->Take(camera);
        clock.Advance(200us);
        source->Ended(port, camera);
        return port;
    }
    // The bytes that the source holds beyond those it was made with.
    long long Held() const { return liveBytes.load() - made; }

private:
    std::unique_ptr<GIdLocalPorts> source;
    tamvik::test::PortClock& clock;
    long long made;
};

} // namespace

TEST(GIdLocalPortsMemory, ABusyCamerasRecordKeepsOnlyItsLiveHolds)
{
    // Twenty cameras, each read every 2 s for 16 hours on the kernel's default range: long enough for
    // each camera's turn to go round the whole list. Each camera holds five ports at any time, and
    // that is all its record keeps: in no hour does the source hold more than twice what it held
    // after the first one, and less than 2 KB a camera (GIdLocalPorts.h).
    constexpr int kCameras = 20;
    tamvik::test::PortClock clock;
    CountedSource source(clock);
    long long afterAnHour = 0, most = 0;
    for (std::chrono::milliseconds t{0}; t < 16h; t += 2s) {
        for (uint32_t camera = 1; camera <= kCameras; ++camera)
            source.Read(camera, t + camera * 1ms);
        if (t % 1h == 0ms) {
            most = std::max(most, source.Held());
            if (t == 1h)
                afterAnHour = source.Held();
        }
    }
    EXPECT_LE(most, 2 * afterAnHour) << afterAnHour << " bytes after an hour";
    EXPECT_LE(most, kCameras * 2048) << "bytes for " << kCameras << " cameras";
}

TEST(GIdLocalPortsMemory, CamerasReadOnceAreForgottenWithinTwoHoldTimes)
{
    // A new camera every second for four hours, each read once: a camera is forgotten at the first
    // sweep after its hold has ended, and the source sweeps once per hold time, so it never knows more
    // than the cameras of the last two hold times (20 s). Every 7 s, so at every phase of the sweeps,
    // the camera read 20.5 s before is read again: forgotten, it starts again from its own first
    // place. The source holds no more after four hours than after ten minutes, twice, and less than
    // 2 KB for each of the cameras of the last 20 s, counted just before a sweep, when it knows the
    // most.
    tamvik::test::PortClock clock;
    std::vector<uint16_t> firstPorts; // of camera 1 on, its room taken before the count begins
    firstPorts.reserve(4 * 3600);
    CountedSource source(clock);
    long long afterTenMinutes = 0, most = 0;
    int remembered = 0;
    for (std::chrono::milliseconds t{0}; t < 4h; t += 1s) {
        const auto camera = static_cast<uint32_t>(firstPorts.size() + 1);
        firstPorts.push_back(source.Read(camera, t));
        if (t >= 20s && t % 7s == 0s) {
            const uint32_t earlier = camera - 20;
            remembered += source.Read(earlier, t + 500ms) != firstPorts[earlier - 1] ? 1 : 0;
        }
        if (t % 10min == 9s) {
            most = std::max(most, source.Held());
            if (t == 10min + 9s)
                afterTenMinutes = source.Held();
        }
    }
    EXPECT_EQ(remembered, 0) << "cameras still known 20.5 s after their only read";
    EXPECT_LE(most, 2 * afterTenMinutes) << afterTenMinutes << " bytes after ten minutes";
    EXPECT_LE(most, 21 * 2048) << "bytes for the cameras of the last 20 s";
}

TEST(GIdLocalPortsMemory, ABurstsRoomIsGivenBackOnceItsHoldsHaveEnded)
{
    // A camera takes 21174 ports at full speed, the burst of the default range, and is then read every
    // 2 s for an hour. Once the burst's holds have ended its record gives back their room, 1.5 MB,
    // but for the index of its queue of ends: less than 16 KB (GIdLocalPorts.h), against less than
    // 2 KB for a camera read every 2 s all along.
    long long atTheBurst = 0;
    const auto anHourOfReads = [&](int burst) {
        tamvik::test::PortClock clock;
        CountedSource source(clock);
        for (int i = 0; i < burst; ++i)
            source.Read(1, Time{});
        atTheBurst = source.Held();
        for (std::chrono::milliseconds t{10s}; t < 1h; t += 2s)
            source.Read(1, t);
        return source.Held();
    };
    const long long steady = anHourOfReads(0);
    const long long burst = anHourOfReads(21174);
    EXPECT_GT(atTheBurst, 1000000) << "bytes that the burst took";
    EXPECT_LT(steady, 2048);
    EXPECT_LT(burst, 16 * 1024) << "bytes an hour after the burst";
}
