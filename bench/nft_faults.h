// Network faults for the benchmarks that run in a private network namespace: nftables rules on the
// namespace's output hook that drop or duplicate a share of the datagrams between the client on
// 127.0.0.1 and one camera address, in both directions (every datagram on loopback passes the
// output hook once).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench_faults {

inline int nft(const std::string& script)
{
    const std::string command = "nft -f - <<'EOF'\n" + script + "\nEOF\n";
    return std::system(command.c_str());
}

// Replaces the namespace's rules: percent % of the datagrams to and from camera (dotted text) are
// dropped, or sent twice when duplicate is set. False when nft refuses the rules.
inline bool apply(const std::string& camera, bool duplicate, unsigned percent)
{
    const std::string p = std::to_string(percent);
    const std::string act = duplicate ? " counter dup to " : " counter drop";
    std::string rules = "flush ruleset\ntable ip faults {\n chain out {\n"
                        "  type filter hook output priority 0; policy accept;\n";
    rules += "  ip daddr " + camera + " numgen random mod 100 < " + p + act +
             (duplicate ? camera + " device \"lo\"" : "") + "\n";
    rules += "  ip saddr " + camera + " ip daddr 127.0.0.1 numgen random mod 100 < " + p + act +
             (duplicate ? "127.0.0.1 device \"lo\"" : "") + "\n";
    rules += " }\n}";
    return nft(rules) == 0;
}

inline void clear()
{
    nft("flush ruleset");
}

// Datagrams the rules have dropped or duplicated so far (both directions).
inline long counted()
{
    FILE* out = ::popen("nft list ruleset 2>/dev/null", "r");
    if (out == nullptr)
        return -1;
    long total = 0;
    char line[512];
    while (std::fgets(line, sizeof line, out) != nullptr) {
        const char* at = std::strstr(line, "counter packets ");
        if (at != nullptr)
            total += std::atol(at + 16);
    }
    ::pclose(out);
    return total;
}

} // namespace bench_faults
