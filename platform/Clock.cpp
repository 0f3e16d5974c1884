// The real and the virtual clock.
#include "Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace platform {

namespace {

SystemClock& systemClock()
{
    static SystemClock real;
    return real;
}

std::atomic<Clock*> current{nullptr};

LocalTime fromTm(const std::tm& tm, int millisecond)
{
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millisecond};
}

int64_t toCalendarMs(const LocalTime& time)
{
    std::tm tm{};
    tm.tm_year = time.year - 1900;
    tm.tm_mon = time.month - 1;
    tm.tm_mday = time.day;
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    return int64_t{timegm(&tm)} * 1000 + time.millisecond;
}

LocalTime fromCalendarMs(int64_t ms)
{
    int64_t seconds = ms / 1000;
    int64_t rest = ms % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return fromTm(tm, static_cast<int>(rest));
}

} // namespace

Clock& clock()
{
    Clock* installed = current.load();
    return installed ? *installed : systemClock();
}

void setClock(Clock* replacement)
{
    current.store(replacement);
}

void SystemClock::sleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint32_t SystemClock::tickCount()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return static_cast<uint32_t>(ms);
}

LocalTime SystemClock::localTime()
{
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    return fromTm(tm, static_cast<int>(ms % 1000));
}

VirtualClock::VirtualClock(uint32_t startTicks, const LocalTime& start)
    : ticks_(startTicks), localMs_(toCalendarMs(start))
{
}

void VirtualClock::sleep(uint32_t ms)
{
    std::function<void(uint32_t)> hook;
    {
        std::lock_guard lock(mutex_);
        ticks_ += ms;
        localMs_ += ms;
        slept_ += ms;
        hook = hook_;
    }
    if (hook)
        hook(ms);
}

uint32_t VirtualClock::tickCount()
{
    std::lock_guard lock(mutex_);
    return ticks_;
}

LocalTime VirtualClock::localTime()
{
    std::lock_guard lock(mutex_);
    return fromCalendarMs(localMs_);
}

void VirtualClock::advance(uint32_t ms)
{
    std::lock_guard lock(mutex_);
    ticks_ += ms;
    localMs_ += ms;
}

void VirtualClock::setLocalTime(const LocalTime& time)
{
    std::lock_guard lock(mutex_);
    localMs_ = toCalendarMs(time);
}

void VirtualClock::setSleepHook(std::function<void(uint32_t ms)> hook)
{
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

uint64_t VirtualClock::totalSlept()
{
    std::lock_guard lock(mutex_);
    return slept_;
}

} // namespace platform
