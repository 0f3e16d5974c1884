// ffmpeg's trace_headers bitstream filter as an independent reader of H.264 parameter sets.
#include "H264Trace.h"

#include "support/netns.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace tamvik::test {

bool haveFfmpeg()
{
    return runShell("command -v ffmpeg >/dev/null") == 0;
}

std::map<std::string, long> traceH264Fields(const std::vector<std::uint8_t>& stream)
{
    // A name of its own: test programs that trace at the same time share the temporary folder.
    std::string path = testing::TempDir() + "tamvik_trace_XXXXXX.h264";
    const int fd = ::mkstemps(path.data(), 5);
    if (fd < 0) {
        ADD_FAILURE() << "cannot create " << path;
        return {};
    }
    ::close(fd);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    // Slices of the camera's frames are opaque to ffmpeg; the parameter sets before them are traced.
    const std::string out = captureShell("ffmpeg -hide_banner -nostdin -loglevel info -f h264 -i '" + path +
                                         "' -c copy -bsf:v trace_headers -f h264 -y /dev/null 2>&1");
    std::remove(path.c_str());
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
