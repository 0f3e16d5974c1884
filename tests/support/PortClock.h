// The time of a transfer-port source under test: a clock whose sleeps move it on at once, one that
// several threads share as a simulation of their time, and one whose sleepers wait for the test.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include "GIdLocalPorts.h"

namespace tamvik::test {

// A time that the test sets, safe to read and set from several threads.
class SetClock : public GIdLocalPorts::Clock {
public:
    using Time = std::chrono::nanoseconds;

    Time Now() override
    {
        std::lock_guard lock(mutex);
        return now;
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

protected:
    std::mutex mutex;
    Time now{};
};

// A sleep moves the time on at once; the sum of all sleeps is kept.
class PortClock : public SetClock {
public:
    void SleepUntil(Time time) override
    {
        std::lock_guard lock(mutex);
        if (time > now) {
            slept += time - now;
            now = time;
        }
    }
    Time Slept()
    {
        std::lock_guard lock(mutex);
        return slept;
    }

private:
    Time slept{};
};

// The simulated time of a number of threads that live on it: each passes its time only by sleeping
// (in the source's waits, or in SleepUntil for the work it stands for), and the time moves on, to the
// first time that one of them waits for, only when every thread still taking part sleeps. So what the
// threads see of the time does not depend on how soon the machine runs them.
class SharedSimClock : public GIdLocalPorts::Clock {
public:
    using Time = std::chrono::nanoseconds;

    explicit SharedSimClock(int threads) : active(threads) {}

    Time Now() override
    {
        std::lock_guard lock(mutex);
        return now;
    }
    void SleepUntil(Time time) override
    {
        std::unique_lock lock(mutex);
        if (time <= now)
            return;
        std::condition_variable woken;
        const auto wake = wakes.emplace(time, &woken);
        ++sleeping;
        MoveOn();
        woken.wait(lock, [&] { return now >= time; });
        --sleeping;
        wakes.erase(wake);
    }
    void Sleep(Time time) { SleepUntil(Now() + time); }
    // The calling thread takes no further part: the time no longer waits for it.
    void Leave()
    {
        std::lock_guard lock(mutex);
        --active;
        MoveOn();
    }

private:
    // Every thread sleeps and none has been woken yet: on to the first wake-up.
    void MoveOn()
    {
        if (sleeping < active || wakes.empty() || wakes.begin()->first <= now)
            return;
        now = wakes.begin()->first;
        for (auto at = wakes.begin(); at != wakes.end() && at->first == now; ++at)
            at->second->notify_one();
    }

    std::mutex mutex;
    Time now{};
    int active;
    int sleeping = 0;
    std::multimap<Time, std::condition_variable*> wakes;
};

// The test sets the time; a sleeper waits until the test lets it go, then finds the time at least
// where it wanted to wake. Sleeps are counted in the order they began, from 1.
class GateClock : public SetClock {
public:
    void SleepUntil(Time time) override
    {
        std::unique_lock lock(mutex);
        const int sleep = ++sleeps;
        asked.push_back(time);
        changed.notify_all();
        changed.wait(lock, [&] { return released >= sleep; });
        now = std::max(now, time);
    }
    // Returns true once the nth sleep has begun, or false once the sleeping thread said it is done
    // (Done) without it.
    bool AwaitSleep(int n)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return sleeps >= n || done; });
        return sleeps >= n;
    }
    void AwaitSleeper() { AwaitSleep(1); }
    // The times that the sleeps begun so far were to end, in the order they began.
    std::vector<Time> Asked()
    {
        std::lock_guard lock(mutex);
        return asked;
    }
    // Lets the sleeps begun so far go.
    void Release()
    {
        std::lock_guard lock(mutex);
        released = sleeps;
        changed.notify_all();
    }
    // Lets every sleep go, those to come too.
    void Open()
    {
        std::lock_guard lock(mutex);
        released = std::numeric_limits<int>::max();
        changed.notify_all();
    }
    // The thread that sleeps here will sleep no more.
    void Done()
    {
        std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    }

private:
    std::condition_variable changed;
    int sleeps = 0;
    std::vector<Time> asked;
    int released = 0;
    bool done = false;
};

} // namespace tamvik::test
