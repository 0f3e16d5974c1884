// One TFTP transfer per run with our client, and the raw UDP ping-pong that bounds a lock-step
// transfer, for bench/tftp.sh to time as whole processes beside other TFTP clients.
//
//   bench_tftp get  HOST PORT BLOCKSIZE REMOTE LOCAL [RESERVE]   Get REMOTE into the file LOCAL
//   bench_tftp put  HOST PORT BLOCKSIZE LOCAL REMOTE             Put the file LOCAL as REMOTE
//   bench_tftp echo PORT                                         answer each datagram with 4 bytes
//   bench_tftp ping HOST PORT SIZE COUNT                         COUNT request/reply rounds of SIZE bytes
//
// The streams of a transfer live in memory: the Put's source holds the whole file and the Get's
// destination receives it (RESERVE bytes set aside up front, as a caller that knows the size would).
// Through the hooks the Put reads its file and the Get writes its file block by block as the
// transfer goes, as the other clients do.
// That memory is taken in 2 MiB-aligned huge pages where the kernel offers them, so that first
// touching a few MiB of fresh memory (about a thousand page faults, slow on a virtual machine) does
// not swamp the transfer; the other clients write to and read from files instead.
#include "GException.h"
#include "GIdTFTPClientUse.h"
#include "GMemoryStream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::cerr << "usage: bench_tftp get HOST PORT BLOCKSIZE REMOTE LOCAL [RESERVE]\n"
                 "       bench_tftp put HOST PORT BLOCKSIZE LOCAL REMOTE\n"
                 "       bench_tftp echo PORT\n"
                 "       bench_tftp ping HOST PORT SIZE COUNT\n";
    return 2;
}

// n bytes of fresh memory, huge-page backed where possible; kept until the process ends.
uint8_t* transferMemory(size_t n)
{
    constexpr size_t kHuge = size_t{2} << 20;
    const size_t length = (n + 2 * kHuge - 1) / kHuge * kHuge;
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    auto* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1));
    ::madvise(aligned, length - kHuge, MADV_HUGEPAGE);
    return aligned;
}

void pointAt(GIdTFTPClient& client, const char* host, const char* port, const char* blockSize)
{
    client.SetHost(host);
    client.SetPort(static_cast<uint16_t>(std::atoi(port)));
    client.SetBlockSize(static_cast<uint32_t>(std::atoi(blockSize)));
}

// Writes each block to the file as it arrives, as the other clients do, through the work hook.
class FileSink {
public:
    FileSink(int fd, GStream& stream) : fd_(fd), stream_(stream) {}
    GIdTFTPClient* client = nullptr;
    bool failed = false;

    void OnWork(uint8_t, uint32_t block, uint32_t bytes)
    {
        const uint64_t offset = uint64_t{block - 1} * client->GetBlockSize();
        if (::pwrite(fd_, stream_.GetMemory() + offset, bytes, static_cast<off_t>(offset)) != ssize_t(bytes))
            failed = true;
    }

private:
    int fd_;
    GStream& stream_;
};

int get(char** argv, int argc)
{
    GMemoryStream destination;
    if (argc > 7) {
        const auto reserve = static_cast<uint32_t>(std::atol(argv[7]));
        destination.SetMemory(transferMemory(reserve), reserve);
    }
    const int fd = ::open(argv[6], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return 1;
    FileSink sink(fd, destination);
    GIdTFTPClientUse<FileSink> client(&sink);
    sink.client = &client;
    client.SetOnWork(&FileSink::OnWork);
    pointAt(client, argv[2], argv[3], argv[4]);
    client.Get(argv[5], destination);
    return ::close(fd) == 0 && !sink.failed ? 0 : 1;
}

// Reads the file into the Put's source as the transfer goes, as the other clients do: the first
// block when the server has answered, each next block right after the one before was sent.
class FileSource {
public:
    FileSource(int fd, GStream& stream, uint32_t size) : fd_(fd), stream_(stream), size_(size) {}
    GIdTFTPClient* client = nullptr;
    bool failed = false;

    void OnConnected(uint8_t) { fillTo(uint64_t{client->GetBlockSize()}); }
    void OnWork(uint8_t, uint32_t block, uint32_t) { fillTo((uint64_t{block} + 1) * client->GetBlockSize()); }

private:
    void fillTo(uint64_t end)
    {
        if (end > size_)
            end = size_;
        while (filled_ < end) {
            const ssize_t n =
                ::pread(fd_, stream_.GetMemory() + filled_, end - filled_, static_cast<off_t>(filled_));
            if (n <= 0) {
                failed = true;
                return;
            }
            filled_ += static_cast<uint64_t>(n);
        }
    }

    int fd_;
    GStream& stream_;
    uint64_t size_;
    uint64_t filled_ = 0;
};

int put(char** argv)
{
    const int fd = ::open(argv[5], O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return 1;
    const auto size = static_cast<uint32_t>(info.st_size);
    GMemoryStream source;
    source.SetMemory(transferMemory(size), size);
    source.SetSize(size);
    source.SetPosition(0);
    FileSource reader(fd, source, size);
    GIdTFTPClientUse<FileSource> client(&reader);
    reader.client = &client;
    client.SetOnConnected(&FileSource::OnConnected);
    client.SetOnWork(&FileSource::OnWork);
    pointAt(client, argv[2], argv[3], argv[4]);
    client.Put(source, argv[6]);
    return reader.failed ? 1 : 0;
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
    std::vector<char> buffer(65536);
    const char reply[4] = {0, 4, 0, 0};
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n >= 0)
            ::sendto(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}

// Lock-step rounds like a transfer's: a datagram out, a 4-byte reply back.
int ping(char** argv)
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
    std::vector<char> datagram(static_cast<size_t>(std::atoi(argv[4])), 'x');
    const long count = std::atol(argv[5]);
    char reply[16];
    for (long i = 0; i < count; ++i) {
        if (::send(fd, datagram.data(), datagram.size(), 0) < 0 || ::recv(fd, reply, sizeof reply, 0) < 0) {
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
        if (command == "get" && argc >= 7)
            return get(argv, argc);
        if (command == "put" && argc == 7)
            return put(argv);
        if (command == "echo" && argc == 3)
            return echo(argv);
        if (command == "ping" && argc == 6)
            return ping(argv);
    } catch (const GException& e) {
        std::cerr << "bench_tftp: " << e.what() << "\n";
        return 1;
    }
    return usage();
}
