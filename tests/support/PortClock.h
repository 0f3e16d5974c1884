// The time of a transfer-port source under test: a sleep moves it on at once.
#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>

#include "GIdLocalPorts.h"

namespace tamvik::test {

// Safe to use from several threads; the longest single sleep and the sum of all are kept.
class PortClock : public GIdLocalPorts::Clock {
public:
    using Time = std::chrono::nanoseconds;

    Time Now() override
    {
        std::lock_guard lock(mutex);
        return now;
    }
    void SleepUntil(Time time) override
    {
        std::lock_guard lock(mutex);
        if (time > now) {
            longestSleep = std::max(longestSleep, time - now);
            slept += time - now;
            now = time;
        }
    }
    void Set(Time time)
    {
        std::lock_guard lock(mutex);
        now = time;
    }
    void Advance(Time by)
    {
        std::lock_guard lock(mutex);
        now += by;
    }
    Time Slept()
    {
        std::lock_guard lock(mutex);
        return slept;
    }

private:
    std::mutex mutex;
    Time now{};
    Time longestSleep{};
    Time slept{};
};

} // namespace tamvik::test
