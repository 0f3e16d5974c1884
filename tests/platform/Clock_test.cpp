// The clock: the real one by default, a virtual one that tests install so that waits cost no time.
#include "Clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::LocalTime;

TEST(Clock, RealUnlessReplaced)
{
    // With no scoped override in place, the global clock is a SystemClock.
    EXPECT_NE(dynamic_cast<platform::SystemClock*>(&platform::clock()), nullptr);
    platform::VirtualClock virtualClock;
    {
        platform::ScopedClock scoped(virtualClock);
        EXPECT_EQ(&platform::clock(), &virtualClock);
        // setClock(nullptr) falls back to the system clock. Setting the virtual clock again right
        // after lets the check at the end of the scope show that ScopedClock restores the system
        // clock even after the clock was changed inside it.
        platform::setClock(nullptr);
        EXPECT_NE(dynamic_cast<platform::SystemClock*>(&platform::clock()), nullptr);
        platform::setClock(&virtualClock);
    }
    EXPECT_NE(dynamic_cast<platform::SystemClock*>(&platform::clock()), nullptr);
}

TEST(Clock, RealClockMovesOn)
{
    platform::Clock& real = platform::clock();
    const uint32_t before = real.tickCount();
    real.sleep(3);
    // The difference is taken in uint32_t, so a tick count that wraps during the sleep still gives
    // a small positive delta.
    EXPECT_GE(static_cast<uint32_t>(real.tickCount() - before), 3u);
    const LocalTime now = real.localTime();
    EXPECT_GE(now.year, 2020);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
    EXPECT_TRUE(now.millisecond >= 0 && now.millisecond <= 999);
}

TEST(VirtualClock, SleepMovesTicksAndLocalTimeAtOnce)
{
    platform::VirtualClock clock(1000, LocalTime{2026, 12, 31, 23, 59, 30, 500});
    platform::ScopedClock scoped(clock);
    std::vector<uint32_t> hooked;
    clock.setSleepHook([&](uint32_t ms) {
        hooked.push_back(ms);
        EXPECT_EQ(platform::clock().tickCount(), 1000 + 540000u); // time has moved on inside the hook
    });
    // From tick 1000, 540000 ms lands at 541000. The local time 23:59:30.500 on the last day of
    // the year rolls past the year end to 00:08:30.500.
    platform::clock().sleep(540000); // nine minutes, no real wait
    EXPECT_EQ(clock.tickCount(), 541000u);
    EXPECT_EQ(clock.localTime(), (LocalTime{2027, 1, 1, 0, 8, 30, 500}));
    EXPECT_EQ(hooked, std::vector<uint32_t>{540000});
    clock.setSleepHook(nullptr);

    // advance moves the ticks and the local time by 600 ms, from 00:08:30.500 to 00:08:31.100,
    // while totalSlept stays at the 540000 slept earlier.
    clock.advance(600); // not a sleep
    EXPECT_EQ(clock.localTime(), (LocalTime{2027, 1, 1, 0, 8, 31, 100}));
    EXPECT_EQ(clock.totalSlept(), 540000u);
}

TEST(VirtualClock, TickCountWrapsModulo32Bits)
{
    // 0xFFFFFFF0 plus 0x20 is 0x100000010, which kept to 32 bits is 0x10. The unsigned difference
    // still gives 0x20.
    platform::VirtualClock clock(0xFFFFFFF0u);
    const uint32_t start = clock.tickCount();
    clock.sleep(0x20);
    EXPECT_EQ(clock.tickCount(), 0x10u);
    EXPECT_EQ(static_cast<uint32_t>(clock.tickCount() - start), 0x20u);
}

TEST(VirtualClock, LocalTimeIsSettable)
{
    platform::VirtualClock clock;
    EXPECT_EQ(clock.localTime(), (LocalTime{2026, 1, 1, 0, 0, 0, 0}));
    // One millisecond after 23:59:59.999 carries through every field into the next day, so the
    // day, hour, minute, second and millisecond fields all change at once.
    clock.setLocalTime({2024, 2, 28, 23, 59, 59, 999});
    clock.sleep(1);
    EXPECT_EQ(clock.localTime(), (LocalTime{2024, 2, 29, 0, 0, 0, 0})); // leap day
    EXPECT_EQ(clock.tickCount(), 1u); // the tick count is independent of the calendar
}

} // namespace
