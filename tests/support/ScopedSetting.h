// A setting of the test's own network namespace, written for a while and put back afterwards.
#pragma once

#include <string>

#include "support/Files.h"

namespace tamvik::test {

// The kernel's range of ephemeral ports, and the ports it keeps out of that range.
inline constexpr const char* kPortRangeFile = "/proc/sys/net/ipv4/ip_local_port_range";
inline constexpr const char* kReservedPortsFile = "/proc/sys/net/ipv4/ip_local_reserved_ports";

// Writes a setting of the namespace for the object's lifetime and puts the old text back afterwards.
class ScopedSetting {
public:
    ScopedSetting(const char* path, const std::string& text) : path_(path), old_(readFile(path))
    {
        writeFile(path_, text);
    }
    ~ScopedSetting() { writeFile(path_, old_); }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    const char* path_;
    std::string old_;
};

} // namespace tamvik::test
