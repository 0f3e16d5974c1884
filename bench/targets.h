// Speed targets of the benchmarks and the exit status they give. A benchmark run for correctness
// alone (BENCH_CHECK_ONLY set and not "0", as the test that starts every benchmark with small
// counts runs them) prints its figures and targets as ever, but a missed target does not fail it;
// a wrong value or a failed transfer still does.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench_targets {

inline bool checkOnly()
{
    const char* value = std::getenv("BENCH_CHECK_ONLY");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

// The exit status of a run whose speed targets were met or missed: 1 for a miss, unless the run is
// for correctness alone, which the report then says.
inline int status(bool met)
{
    if (met)
        return 0;
    if (!checkOnly())
        return 1;
    std::printf("speed targets missed; not counted, the run is for correctness alone (BENCH_CHECK_ONLY)\n");
    return 0;
}

} // namespace bench_targets
