// A re-entrant mutex: the thread that holds it may enter again, and leaves once per entry.
#pragma once

#include <pthread.h>

namespace platform {

class CriticalSection {
public:
    CriticalSection() noexcept;
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    // 0 when the mutex was set up, otherwise the error number of the failure (then it must not be used).
    int error() const noexcept { return error_; }

    void enter() noexcept;
    bool tryEnter() noexcept; // true when the lock was taken
    void leave() noexcept;

private:
    pthread_mutex_t mutex_;
    int error_;
};

} // namespace platform
