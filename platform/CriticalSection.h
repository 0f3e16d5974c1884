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

    void enter() noexcept { pthread_mutex_lock(&mutex_); }
    bool tryEnter() noexcept { return pthread_mutex_trylock(&mutex_) == 0; } // true when taken
    void leave() noexcept { pthread_mutex_unlock(&mutex_); }

private:
    pthread_mutex_t mutex_;
    int error_;
};

} // namespace platform
