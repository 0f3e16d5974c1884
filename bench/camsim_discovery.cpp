// The emulator under load, seen from the lab's tool side: how long 250 cameras take to answer one
// discovery query, how much memory the emulator process holds, and one register read against a
// camera beside the same read from tftpd-hpa (a TFTP server no one here wrote), all in one run.
//
// Runs inside scripts/lab (bench/camsim_discovery.sh sets it up):
//   bench_camsim_discovery CAMERAS FIRST_CAMERA_IP [PEER_IP]
// with the peer's TFTP server on port 6969 (port 69 of the camera side belongs to the emulator).
// LAB_CAMSIM_PID names the emulator process whose resident size is read.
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
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Camera.h"
#include "Config.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

class Socket {
public:
    Socket()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int one = 1;
        int buffer = 4 << 20;
        ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    ~Socket() { ::close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    void send(std::uint32_t ip, std::uint16_t port, const Bytes& b) const
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(ip);
        a.sin_port = htons(port);
        ::sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // One datagram within the time-out: its length and the sender's port.
    std::optional<std::pair<std::size_t, std::uint16_t>> receive(std::uint8_t* buffer, std::size_t size,
                                                                 int timeoutMs) const
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return std::nullopt;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(fd_, buffer, size, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return std::nullopt;
        return std::make_pair(static_cast<std::size_t>(n), ntohs(from.sin_port));
    }

private:
    int fd_ = -1;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Milliseconds from the query to the last of `cameras` replies; the replies counted.
std::pair<double, std::size_t> discoverOnce(std::size_t cameras)
{
    Socket s;
    Bytes query(camsim::kDiscoverySignature, camsim::kDiscoverySignature + camsim::kSignatureLength);
    query.push_back(1);
    std::uint8_t buffer[256];
    std::set<std::string> macs;
    const auto start = Clock::now();
    auto last = start;
    s.send(0xffffffffu, 69, query);
    while (macs.size() < cameras) {
        auto got = s.receive(buffer, sizeof buffer, 2000);
        if (!got)
            break;
        last = Clock::now();
        if (got->first == 32)
            macs.insert(std::string(reinterpret_cast<char*>(buffer) + 22, 6));
    }
    return {std::chrono::duration<double, std::milli>(last - start).count(), macs.size()};
}

// One register read as the camera client makes it: RRQ with blksize, ACK 0, DATA 1, ACK 1.
bool readRegister(const Socket& s, std::uint32_t ip, std::uint16_t port)
{
    static const Bytes rrq = [] {
        Bytes b{0, 1};
        for (const char* part : {"getreg?page=3;reg=122;", "netascii", "blksize", "1450"}) {
            b.insert(b.end(), part, part + std::strlen(part));
            b.push_back(0);
        }
        return b;
    }();
    std::uint8_t buffer[2048];
    s.send(ip, port, rrq);
    auto oack = s.receive(buffer, sizeof buffer, 1000);
    if (!oack || buffer[1] != 6)
        return false;
    s.send(ip, oack->second, Bytes{0, 4, 0, 0});
    auto d = s.receive(buffer, sizeof buffer, 1000);
    if (!d || buffer[1] != 3)
        return false;
    s.send(ip, d->second, Bytes{0, 4, 0, 1});
    return true;
}

double readMedianUs(std::uint32_t ip, std::uint16_t port, int reads)
{
    Socket s;
    std::vector<double> us;
    for (int i = 0; i < reads; ++i) {
        const auto start = Clock::now();
        if (!readRegister(s, ip, port))
            return -1;
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return median(us);
}

long statusKb(const std::string& pid, const std::string& field)
{
    std::ifstream in("/proc/" + pid + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_camsim_discovery CAMERAS FIRST_CAMERA_IP [PEER_IP]\n");
        return 2;
    }
    const std::size_t cameras = std::strtoul(argv[1], nullptr, 10);
    const std::uint32_t first = camsim::parseIpv4(argv[2]);
    const char* pid = std::getenv("LAB_CAMSIM_PID");

    std::vector<double> ms;
    std::size_t fewest = cameras;
    for (int i = 0; i < 21; ++i) {
        auto [t, n] = discoverOnce(cameras);
        ms.push_back(t);
        fewest = std::min(fewest, n);
        ::usleep(50000);
    }
    std::printf("discovery, %zu cameras: median %.2f ms, max %.2f ms over %zu queries; fewest replies %zu\n",
                cameras, median(ms), *std::max_element(ms.begin(), ms.end()), ms.size(), fewest);
    if (pid != nullptr)
        std::printf("emulator resident: %ld kB now, %ld kB at most\n", statusKb(pid, "VmRSS"),
                    statusKb(pid, "VmHWM"));

    const double own = readMedianUs(first, 69, 500);
    std::printf("register read, emulator camera: median %.1f us\n", own);
    if (argc > 3) {
        const double peer = readMedianUs(camsim::parseIpv4(argv[3]), 6969, 500);
        std::printf("register read, tftpd-hpa:       median %.1f us (tftpd-hpa / emulator = %.3g)\n", peer,
                    own > 0 ? peer / own : 0.0);
    }
    return fewest == cameras ? 0 : 1;
}
