// The re-entrant mutex over a recursive POSIX mutex.
#include "CriticalSection.h"

namespace platform {

CriticalSection::CriticalSection() noexcept
{
    pthread_mutexattr_t attributes;
    error_ = pthread_mutexattr_init(&attributes);
    if (error_ != 0)
        return;
    error_ = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    if (error_ == 0)
        error_ = pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

CriticalSection::~CriticalSection()
{
    if (error_ == 0)
        pthread_mutex_destroy(&mutex_);
}

} // namespace platform
