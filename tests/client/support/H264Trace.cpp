// ffmpeg's trace_headers bitstream filter as an independent reader of H.264 parameter sets.
#include "H264Trace.h"

#include "support/netns.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

namespace tamvik::test {

bool haveFfmpeg()
{
    return runShell("command -v ffmpeg >/dev/null") == 0;
}

std::map<std::string, long> traceH264Fields(const std::vector<std::uint8_t>& stream)
{
    static int serial = 0;
    const std::string path = testing::TempDir() + "tamvik_trace_" + std::to_string(++serial) + ".h264";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    // Slices of the camera's frames are opaque to ffmpeg; the parameter sets before them are traced.
    const std::string out = captureShell("ffmpeg -hide_banner -nostdin -loglevel info -f h264 -i '" + path +
                                         "' -c copy -bsf:v trace_headers -f h264 -y /dev/null 2>&1");
    std::remove(path.c_str());
    std::map<std::string, long> fields;
    const std::regex line(R"(\]\s+\d+\s+(\w+)\s+[01]+ = (-?\d+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        fields.emplace((*it)[1].str(), std::stol((*it)[2].str()));
    return fields;
}

} // namespace tamvik::test
