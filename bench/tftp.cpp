// One TFTP transfer per run with our client, and the raw UDP ping-pong that bounds a lock-step
// transfer, for bench/tftp.sh to time as whole processes beside other TFTP clients.
//
//   bench_tftp get  HOST PORT BLOCKSIZE REMOTE LOCAL [ROOM]      Get REMOTE into the file LOCAL
//   bench_tftp put  HOST PORT BLOCKSIZE LOCAL REMOTE             Put the file LOCAL as REMOTE
//   bench_tftp echo PORT                                         answer each datagram (see ping)
//   bench_tftp ping HOST PORT SIZE COUNT [REPLY]                 COUNT rounds: SIZE bytes out, REPLY
//                                                                bytes back (default 4)
//
// The stream of a transfer is the file itself: the Put reads each block from the file when it builds
// the block's packet and the Get writes each block to the file as it stores it, one system call per
// block, as the other clients do. With ROOM the Get goes into a GMemoryStream instead, with ROOM
// bytes of capacity up front (0: it starts empty and grows as the blocks arrive), and the file is
// written from it after the transfer (bench/tftp_stream.sh).
//
// Each run is timed as a whole process beside C programs, so the program writes its two messages with
// stdio: the standard streams of iostream would be built (with the classic locale and its facets) at
// every start, work that the other clients' starts do not have.
#include "GException.h"
#include "GIdTFTPClient.h"
#include "GMemoryStream.h"
#include "GStream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

int usage()
{
    std::fputs("usage: bench_tftp get HOST PORT BLOCKSIZE REMOTE LOCAL [ROOM]\n"
               "       bench_tftp put HOST PORT BLOCKSIZE LOCAL REMOTE\n"
               "       bench_tftp echo PORT\n"
               "       bench_tftp ping HOST PORT SIZE COUNT [REPLY]\n",
               stderr);
    return 2;
}

void pointAt(GIdTFTPClient& client, const char* host, const char* port, const char* blockSize)
{
    client.SetHost(host);
    client.SetPort(static_cast<uint16_t>(std::atoi(port)));
    client.SetBlockSize(static_cast<uint32_t>(std::atoi(blockSize)));
}

// A stream over an open file: reads and writes go to the file at the stream's position.
class FileStream : public GStream {
public:
    FileStream(int fd, uint32_t size) : fd_(fd), size_(size) {}
    bool failed = false;

    void SetMemory(void*, uint32_t) override {}
    uint8_t* GetMemory() override { return nullptr; }
    void SetPosition(uint32_t position) override { position_ = position; }
    uint32_t GetPosition() override { return position_; }
    void SetSize(uint32_t size) override { size_ = size; }
    uint32_t GetSize() override { return size_; }
    uint32_t Read(void* destination, uint32_t n) override
    {
        n = position_ < size_ ? std::min(n, size_ - position_) : 0;
        const ssize_t got = n == 0 ? 0 : ::pread(fd_, destination, n, static_cast<off_t>(position_));
        if (got < 0) {
            failed = true;
            return 0;
        }
        position_ += static_cast<uint32_t>(got);
        return static_cast<uint32_t>(got);
    }
    uint32_t Write(const void* source, uint32_t n) override
    {
        if (::pwrite(fd_, source, n, static_cast<off_t>(position_)) != ssize_t(n))
            failed = true;
        position_ += n;
        size_ = std::max(size_, position_);
        return n;
    }
    void WriteString(std::string_view text) override
    {
        Write(text.data(), static_cast<uint32_t>(text.size()));
    }
    uint32_t CopyFrom(GStream&, uint32_t) override { return 0; }
    uint32_t GetCapacity() override { return UINT32_MAX; }
    void Clear() override { size_ = position_ = 0; }

private:
    int fd_;
    uint32_t size_;
    uint32_t position_ = 0;
};

int get(char** argv)
{
    const int fd = ::open(argv[6], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return 1;
    FileStream destination(fd, 0);
    GIdTFTPClient client;
    pointAt(client, argv[2], argv[3], argv[4]);
    client.Get(argv[5], destination);
    return ::close(fd) == 0 && !destination.failed ? 0 : 1;
}

int getIntoMemory(char** argv)
{
    const auto room = static_cast<uint32_t>(std::strtoul(argv[7], nullptr, 10));
    GMemoryStream destination;
    if (room > 0)
        destination.Reserve(room);
    GIdTFTPClient client;
    pointAt(client, argv[2], argv[3], argv[4]);
    client.Get(argv[5], destination);
    const int fd = ::open(argv[6], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return 1;
    const ssize_t size = destination.GetSize();
    const bool written = ::write(fd, destination.GetMemory(), static_cast<size_t>(size)) == size;
    return ::close(fd) == 0 && written ? 0 : 1;
}

int put(char** argv)
{
    const int fd = ::open(argv[5], O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return 1;
    FileStream source(fd, static_cast<uint32_t>(info.st_size));
    GIdTFTPClient client;
    pointAt(client, argv[2], argv[3], argv[4]);
    client.Put(source, argv[6]);
    return source.failed ? 1 : 0;
}

int udpSocket()
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        std::perror("socket");
    return fd;
}

int echo(char** argv)
{
    int fd = udpSocket();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::perror("bind");
        return 1;
    }
    std::vector<uint8_t> buffer(65536);
    std::vector<uint8_t> reply(65536, 'x');
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 4)
            continue;
        // The first four bytes ask for the reply's size.
        uint32_t size =
            uint32_t{buffer[0]} << 24 | uint32_t{buffer[1]} << 16 | uint32_t{buffer[2]} << 8 | buffer[3];
        if (size < 4 || size > 65507)
            size = 4;
        ::sendto(fd, reply.data(), size, 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}

// Lock-step rounds like a transfer's: a datagram out, the reply back (a Put's rounds send a block and
// get 4 bytes back, a Get's send 4 bytes and get a block back).
int ping(char** argv, int argc)
{
    int fd = udpSocket();
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[3])));
    peer.sin_addr.s_addr = ::inet_addr(argv[2]);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        std::perror("connect");
        return 1;
    }
    timeval limit{1, 0}; // a lost datagram ends the run instead of hanging it
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::vector<uint8_t> datagram(std::max<size_t>(4, static_cast<size_t>(std::atoi(argv[4]))), 'x');
    const long count = std::atol(argv[5]);
    const uint32_t replySize = argc > 6 ? static_cast<uint32_t>(std::atol(argv[6])) : 4;
    for (int i = 0; i < 4; ++i)
        datagram[static_cast<size_t>(i)] = static_cast<uint8_t>(replySize >> (24 - 8 * i));
    std::vector<uint8_t> reply(65536);
    for (long i = 0; i < count; ++i) {
        if (::send(fd, datagram.data(), datagram.size(), 0) < 0 ||
            ::recv(fd, reply.data(), reply.size(), 0) < 0) {
            std::perror("ping");
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    try {
        if (command == "get" && argc == 7)
            return get(argv);
        if (command == "get" && argc == 8)
            return getIntoMemory(argv);
        if (command == "put" && argc == 7)
            return put(argv);
        if (command == "echo" && argc == 3)
            return echo(argv);
        if (command == "ping" && (argc == 6 || argc == 7))
            return ping(argv, argc);
    } catch (const GException& e) {
        std::fprintf(stderr, "bench_tftp: %s\n", e.what());
        return 1;
    }
    return usage();
}
