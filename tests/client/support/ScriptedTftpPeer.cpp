// A small TFTP server for link tests, written on plain POSIX sockets.
#include "ScriptedTftpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace tamvik::test {

namespace {

constexpr int kRetransmitMs = 300;
constexpr int kRetransmitLimit = 5;

int openSocket(std::uint32_t ip, std::uint16_t port)
{
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        throw std::runtime_error("peer: socket failed");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(ip);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        throw std::runtime_error("peer: bind failed");
    }
    return s;
}

bool waitReadable(int s, int ms)
{
    pollfd p{s, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

std::vector<std::uint8_t> packet(std::uint8_t opcode, std::uint16_t number,
                                 const std::uint8_t* data = nullptr, std::size_t n = 0)
{
    std::vector<std::uint8_t> p(4 + n);
    p[1] = opcode;
    p[2] = static_cast<std::uint8_t>(number >> 8);
    p[3] = static_cast<std::uint8_t>(number & 0xFF);
    if (n)
        std::memcpy(p.data() + 4, data, n);
    return p;
}

// Splits the zero-separated texts behind the opcode.
std::vector<std::string> texts(const std::uint8_t* p, std::size_t n)
{
    std::vector<std::string> out;
    std::string current;
    for (std::size_t i = 2; i < n; ++i) {
        if (p[i] == 0) {
            out.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(p[i]));
        }
    }
    return out;
}

} // namespace

ScriptedTftpPeer::ScriptedTftpPeer(const std::string& ip, std::uint16_t port)
{
    in_addr a{};
    ::inet_pton(AF_INET, ip.c_str(), &a);
    ip_ = ntohl(a.s_addr);
    socket_ = openSocket(ip_, port);
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &len);
    port_ = ntohs(bound.sin_port);
    thread_ = std::thread([this] { run(); });
}

ScriptedTftpPeer::~ScriptedTftpPeer()
{
    stop_ = true;
    thread_.join();
    ::close(socket_);
}

void ScriptedTftpPeer::setReply(Reply reply)
{
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
}

void ScriptedTftpPeer::setRefusal(Refusal refusal)
{
    std::lock_guard lock(mutex_);
    refusal_ = std::move(refusal);
}

void ScriptedTftpPeer::setStrayAfterRead(int count)
{
    std::lock_guard lock(mutex_);
    strays_ = count;
}

std::vector<PeerRequest> ScriptedTftpPeer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void ScriptedTftpPeer::clear()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void ScriptedTftpPeer::run()
{
    std::uint8_t buffer[65536];
    while (!stop_) {
        if (!waitReadable(socket_, 20))
            continue;
        sockaddr_in client{};
        socklen_t len = sizeof client;
        ssize_t n = ::recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&client), &len);
        if (n < 4)
            continue;
        PeerRequest request;
        request.opcode = static_cast<std::uint16_t>(buffer[0] * 256 + buffer[1]);
        request.raw.assign(buffer, buffer + n);
        request.clientPort = ntohs(client.sin_port);
        auto parts = texts(buffer, static_cast<std::size_t>(n));
        if (parts.size() >= 1)
            request.name = parts[0];
        if (parts.size() >= 2)
            request.mode = parts[1];
        for (std::size_t i = 2; i + 1 < parts.size(); i += 2)
            if (parts[i] == "blksize")
                request.blksize = parts[i + 1];
        serve(std::move(request), &client, len);
    }
}

void ScriptedTftpPeer::serve(PeerRequest request, const void* clientAddress, unsigned clientLength)
{
    const auto* client = static_cast<const sockaddr*>(clientAddress);
    int s = openSocket(ip_, 0);
    auto send = [&](const std::vector<std::uint8_t>& p) {
        ::sendto(s, p.data(), p.size(), 0, client, clientLength);
    };
    // Sends p, then waits for the acknowledgement of block; resends on silence.
    auto exchange = [&](const std::vector<std::uint8_t>& p, std::uint16_t ackBlock) {
        for (int attempt = 0; attempt <= kRetransmitLimit; ++attempt) {
            send(p);
            std::uint8_t in[65536];
            while (waitReadable(s, kRetransmitMs)) {
                ssize_t n = ::recv(s, in, sizeof in, 0);
                if (n >= 4 && in[1] == 4 && in[2] * 256 + in[3] == ackBlock)
                    return true;
            }
        }
        return false;
    };

    Reply reply;
    Refusal refusal;
    int strays;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        reply = reply_;
        refusal = refusal_;
        strays = strays_;
    }
    const int error = refusal ? refusal(request) : -1;
    if (error >= 0) {
        const char text[] = "refused";
        auto p = packet(5, static_cast<std::uint16_t>(error), reinterpret_cast<const std::uint8_t*>(text),
                        sizeof text);
        send(p);
        ::close(s);
        return;
    }
    const unsigned blockSize =
        request.blksize.empty() ? 512 : static_cast<unsigned>(std::stoul(request.blksize));
    std::vector<std::uint8_t> oack = {0, 6};
    if (!request.blksize.empty()) {
        for (const char* t : {"blksize", request.blksize.c_str()}) {
            oack.insert(oack.end(), t, t + std::strlen(t));
            oack.push_back(0);
        }
    }

    if (request.opcode == 1) {
        const std::vector<std::uint8_t> data = reply ? reply(request) : std::vector<std::uint8_t>{};
        bool ok = request.blksize.empty() || exchange(oack, 0);
        std::uint16_t block = 1;
        std::vector<std::uint8_t> last;
        for (std::size_t offset = 0; ok; offset += blockSize, ++block) {
            const std::size_t n =
                std::min<std::size_t>(blockSize, data.size() - std::min(offset, data.size()));
            last = packet(3, block, data.data() + std::min(offset, data.size()), n);
            ok = exchange(last, block);
            if (n < blockSize)
                break;
        }
        for (int i = 0; ok && i < strays; ++i)
            send(last);
    } else if (request.opcode == 2) {
        std::vector<std::uint8_t> received;
        std::uint16_t expected = 1;
        std::vector<std::uint8_t> ack = request.blksize.empty() ? packet(4, 0) : oack;
        std::uint8_t in[65536];
        for (int silence = 0; silence <= kRetransmitLimit;) {
            send(ack);
            if (!waitReadable(s, kRetransmitMs)) {
                ++silence;
                continue;
            }
            ssize_t n = ::recv(s, in, sizeof in, 0);
            if (n < 4 || in[1] != 3 || in[2] * 256 + in[3] != expected)
                continue;
            received.insert(received.end(), in + 4, in + n);
            ack = packet(4, expected);
            ++expected;
            if (static_cast<std::size_t>(n - 4) < blockSize) {
                std::lock_guard lock(mutex_);
                requests_.back().data = received;
                send(ack);
                break;
            }
            silence = 0;
        }
    }
    ::close(s);
}

} // namespace tamvik::test
