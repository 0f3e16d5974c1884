// Register access and identification against the emulator on loopback, beside the bare TFTP exchange
// that one register read needs (the lock-step limit), all in one run.
//
// A register read under the newer protocol is one TFTP read of a two-byte file:
//   RRQ -> OACK, ACK 0 -> DATA 1, ACK 1
// so its limit is two request/reply round trips and a last acknowledgement. The bare form sends
// exactly these datagrams from a plain socket; the client's form goes through the pool, the transfer
// hooks and the stream. An identification's time per access is set against bare exchanges timed in
// blocks of the same length, since a median over whole blocks keeps the slow exchanges that a median
// over single exchanges drops. Needs port 69 on 127.0.1.1: run it inside a private network namespace as root
// (bench/client_register.sh does that).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "Emulator.h"
#include "GMemoryStream.h"
#include "KestroClient.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kCameraIp = 0x7f000101; // 127.0.1.1
constexpr const char* kCameraText = "127.0.1.1";
constexpr const char* kReadName = "getreg?page=3;reg=122;";

void allocate(std::uint8_t** buffer, std::uint32_t* size)
{
    *buffer = static_cast<std::uint8_t*>(std::malloc(*size));
}
void release(std::uint8_t* buffer)
{
    std::free(buffer);
}

double medianUs(std::vector<double> v)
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

// The minimal exchange of one register read, from a plain socket.
class BareRead {
public:
    BareRead()
    {
        s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        camera.sin_family = AF_INET;
        camera.sin_port = htons(69);
        camera.sin_addr.s_addr = htonl(kCameraIp);
        const std::string name = kReadName;
        request = {0, 1};
        for (const std::string& part :
             {name, std::string("netascii"), std::string("blksize"), std::string("1450")}) {
            request.insert(request.end(), part.begin(), part.end());
            request.push_back(0);
        }
    }
    ~BareRead() { ::close(s); }
    BareRead(const BareRead&) = delete;
    BareRead& operator=(const BareRead&) = delete;

    void run()
    {
        ::sendto(s, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&camera),
                 sizeof camera);
        sockaddr_in port{};
        receive(&port); // OACK from the transfer port
        const std::uint8_t ack0[4] = {0, 4, 0, 0};
        ::sendto(s, ack0, 4, 0, reinterpret_cast<const sockaddr*>(&port), sizeof port);
        receive(&port); // DATA 1
        const std::uint8_t ack1[4] = {0, 4, 0, 1};
        ::sendto(s, ack1, 4, 0, reinterpret_cast<const sockaddr*>(&port), sizeof port);
    }

private:
    void receive(sockaddr_in* from)
    {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            throw std::runtime_error("bare read: no answer");
        socklen_t len = sizeof *from;
        ::recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(from), &len);
    }

    int s;
    sockaddr_in camera{};
    std::vector<std::uint8_t> request;
    std::uint8_t buffer[2048];
};

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 2000;
    GExternalAllocateStream::SetAllocator(allocate);
    GExternalAllocateStream::SetDeallocator(release);

    camsim::Config config;
    config.settings.discoveryBind = std::nullopt;
    camsim::CameraConfig camera;
    camera.ip = kCameraIp;
    camera.model = cmQXGA_H264;
    camera.firmware = 65200;
    camera.reg118 = 5;
    config.add(camera);
    camsim::Emulator emu(config);
    try {
        emu.start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot start the emulator (%s): run inside a private namespace as root\n",
                     e.what());
        return 2;
    }

    KestroClient client(1);
    client.SetHost(kCameraText);
    client.UpdateCamera();
    emu.clearRequests();
    client.UpdateCamera();
    const auto accessesPerIdentification = emu.requests().size();

    BareRead bare;
    for (int i = 0; i < 50; ++i) { // warm both paths
        bare.run();
        client.RegisterGet(122);
    }
    // interleave the three forms so that all see the same machine
    std::vector<double> bareUs, bareBlockUs, readUs, identUs;
    const int rounds = 10;
    const int identifications = std::max(1, runs / rounds / 10);
    for (int round = 0; round < rounds; ++round) {
        auto b = timeEach(runs / rounds, [&] { bare.run(); });
        // as many bare exchanges back to back as one identification makes, timed as one: its
        // per-exchange median carries the same share of slow exchanges as an identification's does
        auto bb = timeEach(identifications, [&] {
            for (std::size_t i = 0; i < accessesPerIdentification; ++i)
                bare.run();
        });
        auto r = timeEach(runs / rounds, [&] {
            client.SetPage(3);
            client.RegisterGet(122);
        });
        emu.clearRequests();
        auto id = timeEach(identifications, [&] {
            client.UpdateCamera();
            emu.clearRequests();
        });
        bareUs.insert(bareUs.end(), b.begin(), b.end());
        bareBlockUs.insert(bareBlockUs.end(), bb.begin(), bb.end());
        readUs.insert(readUs.end(), r.begin(), r.end());
        identUs.insert(identUs.end(), id.begin(), id.end());
    }

    const double bareMedian = medianUs(bareUs);
    const double readMedian = medianUs(readUs);
    const double identMedian = medianUs(identUs);
    const double perAccess = identMedian / static_cast<double>(accessesPerIdentification);
    const double barePerAccess = medianUs(bareBlockUs) / static_cast<double>(accessesPerIdentification);
    std::printf("bare TFTP exchange of one register read (limit): median %8.1f us (%zu runs)\n", bareMedian,
                bareUs.size());
    std::printf(
        "KestroClient::RegisterGet:                      median %8.1f us  ratio %.2f (target <= 1.5)\n",
        readMedian, readMedian / bareMedian);
    std::printf("KestroClient::UpdateCamera:                     median %8.1f us  %zu register accesses\n",
                identMedian, accessesPerIdentification);
    std::printf(
        "  per register access:                          median %8.1f us  ratio %.2f to one exchange\n",
        perAccess, perAccess / bareMedian);
    std::printf("bare exchanges in blocks of %zu, per exchange:   median %8.1f us\n",
                accessesPerIdentification, barePerAccess);
    std::printf("  identification per access against them:       ratio %.2f (target <= 1.5)\n",
                perAccess / barePerAccess);
    return readMedian / bareMedian <= 1.5 && perAccess / barePerAccess <= 1.5 ? 0 : 1;
}
