// ffmpeg's trace_headers bitstream filter as an independent reader of H.264 parameter sets.
#include "H264Trace.h"

#include "support/Files.h"
#include "support/netns.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tamvik::test {

bool haveFfmpeg()
{
    return runShell("command -v ffmpeg >/dev/null") == 0;
}

std::map<std::string, long> traceH264Fields(const std::vector<std::uint8_t>& stream)
{
    const TempFolder folder("tamvik-trace");
    const std::string path = folder.write("stream.h264", stream).string();
    // Slices of the camera's frames are opaque to ffmpeg; the parameter sets before them are traced.
    const std::string out = captureShell("ffmpeg -hide_banner -nostdin -loglevel info -f h264 -i '" + path +
                                         "' -c copy -bsf:v trace_headers -f h264 -y /dev/null 2>&1");
    // Lines look like "[trace_headers @ 0x...] 42          pic_width_in_mbs_minus1     0000001010000 = 79".
    std::map<std::string, long> fields;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const auto bracket = line.find("] ");
        if (line.find("[trace_headers") != 0 || bracket == std::string::npos)
            continue;
        std::istringstream words(line.substr(bracket + 2));
        long position = 0;
        long value = 0;
        std::string name, bits, equals;
        if (words >> position >> name >> bits >> equals >> value && equals == "=" &&
            bits.find_first_not_of("01") == std::string::npos)
            fields.emplace(name, value);
    }
    return fields;
}

} // namespace tamvik::test
