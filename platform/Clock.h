// The program's clock: sleeping, a millisecond tick count and the local time, replaceable by tests.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace platform {

// A local calendar time.
struct LocalTime {
    int year = 1970;     // e.g. 2026
    int month = 1;       // 1 .. 12
    int day = 1;         // 1 .. 31
    int hour = 0;        // 0 .. 23
    int minute = 0;      // 0 .. 59
    int second = 0;      // 0 .. 59 (60 on a leap second)
    int millisecond = 0; // 0 .. 999
    bool operator==(const LocalTime&) const = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual void sleep(uint32_t ms) = 0;
    // Milliseconds since an arbitrary start; wraps modulo 2^32, so take differences in uint32_t.
    virtual uint32_t tickCount() = 0;
    virtual LocalTime localTime() = 0;
};

// The clock the program uses now: the real one unless a test installed another.
Clock& clock();
// Installs a clock (nullptr restores the real one). The caller keeps ownership.
void setClock(Clock* replacement);

// The real clock: a thread sleep, the steady clock and the C library's local time.
class SystemClock : public Clock {
public:
    void sleep(uint32_t ms) override;
    uint32_t tickCount() override;
    LocalTime localTime() override;
};

// A clock for tests: sleeping advances the tick count and the local time at once, without waiting.
// Safe to use from several threads.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(uint32_t startTicks = 0, const LocalTime& start = LocalTime{2026, 1, 1});

    void sleep(uint32_t ms) override;
    uint32_t tickCount() override;
    LocalTime localTime() override;

    // Moves time on as a sleep would, without counting as one.
    void advance(uint32_t ms);
    void setLocalTime(const LocalTime& time);
    // Called after every sleep with its length, once time has moved on (e.g. to let a peer act).
    void setSleepHook(std::function<void(uint32_t ms)> hook);
    // The sum of all sleeps so far.
    uint64_t totalSlept();

private:
    std::mutex mutex_;
    uint32_t ticks_;
    int64_t localMs_; // local time as milliseconds since 1970-01-01 00:00:00 of the same calendar
    uint64_t slept_ = 0;
    std::function<void(uint32_t)> hook_;
};

// Installs a clock for the lifetime of a scope, then restores the real one.
class ScopedClock {
public:
    explicit ScopedClock(Clock& replacement) { setClock(&replacement); }
    ~ScopedClock() { setClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

} // namespace platform
