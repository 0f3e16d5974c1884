// What the register benchmarks share: the bare TFTP exchange of one register request from a plain
// socket (the lock-step limit the client is set against), medians of timed runs, and the heap
// callbacks of the client's streams.
//
// A register request under the newer protocol is one TFTP read of a short file:
//   RRQ name -> OACK, ACK 0 -> DATA 1, ACK 1
// so its limit is two request/reply round trips and a last acknowledgement.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CameraModel.h"
#include "Emulator.h"
#include "GMemoryStream.h"

namespace bench_register {

using Clock = std::chrono::steady_clock;

inline constexpr std::uint32_t kCameraIp = 0x7f000101; // 127.0.1.1
inline constexpr const char* kCameraText = "127.0.1.1";

// The emulator with count H.264 QXGA cameras on current firmware at firstIp and the addresses after
// it (without the discovery socket), started; null with a message when it cannot start (port 69
// needs a private namespace).
inline std::unique_ptr<camsim::Emulator> startCameras(std::uint32_t firstIp, int count, bool mini = false)
{
    camsim::Config config;
    config.settings.discoveryBind = std::nullopt;
    for (int i = 0; i < count; ++i) {
        camsim::CameraConfig camera;
        camera.ip = firstIp + static_cast<std::uint32_t>(i);
        camera.model = cmQXGA_H264;
        camera.firmware = 65200;
        camera.reg118 = 5;
        camera.mini = mini;
        config.add(camera);
    }
    auto emu = std::make_unique<camsim::Emulator>(config);
    try {
        emu->start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot start the emulator (%s): run inside a private namespace as root\n",
                     e.what());
        return nullptr;
    }
    return emu;
}

// One such camera at kCameraIp.
inline std::unique_ptr<camsim::Emulator> startCamera(bool mini = false)
{
    return startCameras(kCameraIp, 1, mini);
}

inline void allocate(std::uint8_t** buffer, std::uint32_t* size)
{
    *buffer = static_cast<std::uint8_t*>(std::malloc(*size));
}
inline void release(std::uint8_t* buffer)
{
    std::free(buffer);
}
// Heap callbacks for the client's GExternalAllocateStream.
inline void useHeapStreams()
{
    GExternalAllocateStream::SetAllocator(allocate);
    GExternalAllocateStream::SetDeallocator(release);
}

inline double medianUs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F> std::vector<double> timeEach(int runs, F f)
{
    std::vector<double> out;
    out.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    return out;
}

// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
inline std::string machineLoad()
{
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (!f)
        return "unknown";
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    std::string text = read ? line : "unknown";
    // the three averages only
    std::size_t end = 0;
    for (int fields = 0; fields < 3 && end != std::string::npos; ++fields)
        end = text.find(' ', end + (fields ? 1 : 0));
    return text.substr(0, end);
}

// Where the bare exchange takes its socket from.
enum class Port {
    // One socket for every exchange: the wire's own lock-step limit.
    Shared,
    // A new socket bound to a port of its own for every exchange, closed after its last
    // acknowledgement: the least that a client giving each transfer its own transfer identifier
    // must do, so that nothing sent to an earlier transfer's port is taken for a reply.
    PerExchange,
};

// The minimal exchange of one register request, from a plain socket, to port 69 of ip (host order).
class BareRead {
public:
    explicit BareRead(std::uint32_t ip, Port port = Port::Shared) : perExchange(port == Port::PerExchange)
    {
        if (!perExchange)
            s = open();
        camera.sin_family = AF_INET;
        camera.sin_port = htons(69);
        camera.sin_addr.s_addr = htonl(ip);
    }
    ~BareRead()
    {
        if (s >= 0)
            ::close(s);
    }
    BareRead(const BareRead&) = delete;
    BareRead& operator=(const BareRead&) = delete;

    // The read request of a file name, as the exchange sends it.
    static std::vector<std::uint8_t> request(const std::string& name)
    {
        std::vector<std::uint8_t> out = {0, 1};
        for (const std::string& part :
             {name, std::string("netascii"), std::string("blksize"), std::string("1450")}) {
            out.insert(out.end(), part.begin(), part.end());
            out.push_back(0);
        }
        return out;
    }

    void run(const std::vector<std::uint8_t>& rrq)
    {
        if (perExchange) {
            if (s >= 0) // left by an exchange that raised
                ::close(s);
            s = open();
            sockaddr_in any{};
            any.sin_family = AF_INET;
            if (::bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
                throw std::runtime_error("bare read: cannot bind a port");
        }
        ::sendto(s, rrq.data(), rrq.size(), 0, reinterpret_cast<const sockaddr*>(&camera), sizeof camera);
        sockaddr_in port{};
        receive(&port); // OACK from the transfer port
        const std::uint8_t ack0[4] = {0, 4, 0, 0};
        ::sendto(s, ack0, 4, 0, reinterpret_cast<const sockaddr*>(&port), sizeof port);
        receive(&port); // DATA 1
        const std::uint8_t ack1[4] = {0, 4, 0, 1};
        ::sendto(s, ack1, 4, 0, reinterpret_cast<const sockaddr*>(&port), sizeof port);
        if (perExchange) {
            ::close(s);
            s = -1;
        }
    }

private:
    static int open()
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            throw std::runtime_error("bare read: no socket");
        return fd;
    }

    void receive(sockaddr_in* from)
    {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            throw std::runtime_error("bare read: no answer");
        socklen_t len = sizeof *from;
        ::recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(from), &len);
    }

    bool perExchange;
    int s = -1;
    sockaddr_in camera{};
    std::uint8_t buffer[2048];
};

} // namespace bench_register
