// How long a test waits for an answer that the other side of its exchange sends at once.
#pragma once

#include <chrono>
#include <cstdint>

namespace tamvik::test {

// The receive time-out of a client, and the wait of a scripted peer, wherever the other side's answer
// is due at once. A peer thread of the test process, or the test's own thread, that a busy machine
// leaves without a CPU answers late by up to seconds; a bound this long is not reached where the
// answer comes, so a passing run is no slower for it. A test whose subject is a time-out, a resend or
// a budget gives its own bound to the wait that is to run out.
inline constexpr std::chrono::milliseconds kAnswerDue{5000};
inline constexpr std::uint32_t kAnswerDueMs = static_cast<std::uint32_t>(kAnswerDue.count());

} // namespace tamvik::test
