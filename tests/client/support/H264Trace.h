// ffmpeg's trace_headers bitstream filter as an independent reader of H.264 parameter sets.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tamvik::test {

// True when an ffmpeg program is on the path.
bool haveFfmpeg();

// The syntax elements that ffmpeg's trace_headers filter reports for an Annex B byte stream, by name;
// the first occurrence of a name wins. Empty when ffmpeg parsed nothing.
std::map<std::string, long> traceH264Fields(const std::vector<std::uint8_t>& stream);

} // namespace tamvik::test
