// The lock interface of the system and its re-entrant form.
#pragma once

#include "CriticalSection.h"

// A lock: Enter waits for it, TryEnter takes it only when free, Leave gives it back.
class GCriticalSection {
public:
    GCriticalSection() = default;
    GCriticalSection(const GCriticalSection&) = delete;
    GCriticalSection& operator=(const GCriticalSection&) = delete;
    virtual ~GCriticalSection() = default;

    virtual void Enter() = 0;
    virtual bool TryEnter() = 0; // true when the lock was taken
    virtual void Leave() = 0;
};

// The system's lock: re-entrant for the thread that holds it. Setting it up may fail with GException
// carrying the error number as code, flag 0 and an empty message.
class GSysCriticalSection : public GCriticalSection {
public:
    // The spin count is a tuning hint that this platform does not need.
    explicit GSysCriticalSection(unsigned spinCount = 128);

    void Enter() override { section_.enter(); }
    bool TryEnter() override { return section_.tryEnter(); }
    void Leave() override { section_.leave(); }

private:
    platform::CriticalSection section_;
};

// Holds a lock for the lifetime of a scope.
class GCriticalSectionGuard {
public:
    explicit GCriticalSectionGuard(GCriticalSection& lock) : lock_(lock) { lock_.Enter(); }
    ~GCriticalSectionGuard() { lock_.Leave(); }
    GCriticalSectionGuard(const GCriticalSectionGuard&) = delete;
    GCriticalSectionGuard& operator=(const GCriticalSectionGuard&) = delete;

private:
    GCriticalSection& lock_;
};
