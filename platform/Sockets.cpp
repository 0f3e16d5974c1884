// Datagram socket calls over POSIX sockets (see Sockets.h for the rules this layer keeps).
#include "Sockets.h"

#include "Text.h"
#include "UniqueFd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace platform::sock {

namespace {

// Per-thread copy of the last failure, as lastError returns it. errno itself may change between a
// failing call and the query.
thread_local int tLastError = 0;
// The version given to the latest startup. 0 means not started, and cleanup swaps it back to 0.
std::atomic<std::uint16_t> gStartedVersion{0};

// Records errno as the last error and returns the failure value.
int fail()
{
    // Must run before anything else that can change errno.
    tLastError = errno;
    return kSocketError;
}

int failWith(int error)
{
    // Sets both the recorded error and errno, so callers reading either see the same code.
    tLastError = error;
    errno = error;
    return kSocketError;
}

int nativeLevel(int level)
{
    // Only the socket level is translated. Every other level is passed to the kernel as given.
    return level == kSolSocket ? SOL_SOCKET : level;
}

int nativeOption(int level, int name)
{
    // Only the broadcast option at socket level is translated. Every other name goes through as
    // given.
    if (level == kSolSocket && name == kSoBroadcast)
        return SO_BROADCAST;
    return name;
}

// Converts our 16-byte address into the kernel's; false for a family we do not handle.
bool toNative(const SockAddr* from, int length, sockaddr_storage& out, socklen_t& outLength)
{
    // Needs at least the 16-byte form, so a null or shorter address is refused.
    if (from == nullptr || length < static_cast<int>(sizeof(SockAddrIn)))
        return false;
    SockAddrIn in{};
    std::memcpy(&in, from, sizeof in);
    std::memset(&out, 0, sizeof out);
    // An unspecified family becomes AF_UNSPEC with the length of an IPv4 address, which connect
    // uses to dissolve an association.
    if (in.sin_family == kAfUnspec) {
        out.ss_family = AF_UNSPEC;
        outLength = sizeof(sockaddr_in);
        return true;
    }
    if (in.sin_family != kAfInet)
        return false;
    sockaddr_in native{};
    native.sin_family = AF_INET;
    native.sin_port = in.sin_port;
    // Port and address stay in network order. Only the family constant changes.
    native.sin_addr.s_addr = in.sin_addr;
    std::memcpy(&out, &native, sizeof native);
    outLength = sizeof native;
    return true;
}

void fromNative(const sockaddr_storage& native, SockAddr* to, int* toLength)
{
    if (to == nullptr)
        return;
    SockAddrIn in{};
    // For any family other than IPv4, the caller receives an all-zero address.
    if (native.ss_family == AF_INET) {
        sockaddr_in v4{};
        std::memcpy(&v4, &native, sizeof v4);
        in.sin_family = kAfInet;
        in.sin_port = v4.sin_port;
        in.sin_addr = v4.sin_addr.s_addr;
    }
    // Copies no more than the caller's room and no more than 16 bytes. For example, room 8 copies
    // family, port and address but not the padding. The length written back is always the full
    // size.
    int room = toLength != nullptr ? *toLength : static_cast<int>(sizeof in);
    if (room > static_cast<int>(sizeof in))
        room = sizeof in;
    if (room > 0)
        std::memcpy(to, &in, static_cast<size_t>(room));
    if (toLength != nullptr)
        *toLength = sizeof in;
}

int timeoutMs(const TimeVal* timeout)
{
    // Null means wait without limit, which poll takes as -1.
    if (timeout == nullptr)
        return -1;
    // Round microseconds up so that a wait is never shorter than asked.
    long long ms = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
    // For example, 1 s and 1 µs gives 1001 ms. Sums above the largest int are clamped to it.
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

} // namespace

int errorMessageTooLong()
{
    return EMSGSIZE;
}
int errorInvalidArgument()
{
    return EINVAL;
}
int errorNotSocket()
{
    return ENOTSOCK;
}
int errorWouldBlock()
{
    return EWOULDBLOCK;
}
int errorInterrupted()
{
    return EINTR;
}
int errorAddressInUse()
{
    return EADDRINUSE;
}

bool isPeerError(int error)
{
    // The errors a datagram socket can report from a peer or route, rather than from the call's
    // own arguments.
    return error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH || error == EHOSTDOWN;
}

void fdZero(FdSet& set)
{
    set.fd_count = 0;
}

void fdSet(Socket s, FdSet& set)
{
    // Adding a socket that is already present, or adding to a full set, does nothing, so the count
    // never passes kSetSize.
    if (fdIsSet(s, set) || set.fd_count >= kSetSize)
        return;
    set.fd_array[set.fd_count++] = s;
}

bool fdIsSet(Socket s, const FdSet& set)
{
    // Bounded by kSetSize as well, so a count larger than the array is never read past.
    for (std::uint32_t i = 0; i < set.fd_count && i < kSetSize; ++i)
        if (set.fd_array[i] == s)
            return true;
    return false;
}

int startup(std::uint16_t version, WsaData* data)
{
    if (data == nullptr)
        return failWith(EFAULT);
    // Any version is accepted and recorded. The highest one offered is always 2.2.
    gStartedVersion = version;
    data->wVersion = version;
    data->wHighVersion = makeVersion(2, 2);
    return 0;
}

int cleanup()
{
    // Without a matching startup this fails with EINVAL. The exchange lets only one of two racing
    // calls succeed.
    if (gStartedVersion.exchange(0) == 0)
        return failWith(EINVAL);
    return 0;
}

std::uint16_t startedVersion()
{
    return gStartedVersion;
}

int lastError()
{
    return tLastError;
}
void setLastError(int error)
{
    tLastError = error;
}

Socket socket(int family, int type, int protocol)
{
    // Only IPv4 datagram sockets are made. Any other family or type fails with EAFNOSUPPORT.
    if (family != kAfInet || type != kSockDgram) {
        failWith(EAFNOSUPPORT);
        return kInvalidSocket;
    }
    // The kernel descriptor itself serves as the Socket value.
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, protocol == kIpProtoUdp ? IPPROTO_UDP : protocol);
    if (s < 0) {
        fail();
        return kInvalidSocket;
    }
    return s;
}

int shutdown(Socket s, int how)
{
    // Only the both-directions value is translated. Other values pass through as given.
    int native = how == kSdBoth ? SHUT_RDWR : how;
    return ::shutdown(s, native) == 0 ? 0 : fail();
}

int closeSocket(Socket s)
{
    return ::close(s) == 0 ? 0 : fail();
}

// Emulated with poll, so nfds is ignored. Each set is cut down in place to its ready sockets.
int select(int /*nfds*/, FdSet* readSet, FdSet* writeSet, FdSet* exceptSet, const TimeVal* timeout)
{
    if (timeout != nullptr && (timeout->tv_sec < 0 || timeout->tv_usec < 0))
        return failWith(EINVAL);
    // Room for three full sets.
    pollfd fds[3 * kSetSize];
    nfds_t count = 0;
    auto add = [&](const FdSet* set, short events) {
        if (set == nullptr)
            return;
        for (std::uint32_t i = 0; i < set->fd_count && i < kSetSize; ++i)
            fds[count++] = pollfd{set->fd_array[i], events, 0};
    };
    // Entries are laid out as read, write, then except. reduce below must walk the sets in the
    // same order.
    add(readSet, POLLIN);
    add(writeSet, POLLOUT);
    add(exceptSet, POLLPRI);

    using Clock = std::chrono::steady_clock;
    int waitMs = timeoutMs(timeout);
    // The deadline is used only to shorten the wait after a signal interrupts poll. A wait without
    // limit stays at -1.
    auto deadline = Clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
    int ready = 0;
    for (;;) {
        ready = ::poll(fds, count, waitMs);
        if (ready >= 0)
            break;
        if (errno != EINTR)
            return fail();
        if (waitMs >= 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            waitMs = left > 0 ? static_cast<int>(left) : 0;
        }
    }
    // A descriptor poll does not know makes the whole call fail with ENOTSOCK, and the sets are
    // left as given.
    for (nfds_t i = 0; i < count; ++i)
        if (fds[i].revents & POLLNVAL)
            return failWith(ENOTSOCK);

    // Keep only the sockets that became ready; an error or hang-up counts as ready, as the following
    // call then reports it.
    nfds_t at = 0;
    // at advances across all three sets, so fds[at] is always the entry that add built for the
    // same socket.
    int total = 0;
    auto reduce = [&](FdSet* set, short events) {
        if (set == nullptr)
            return;
        std::uint32_t kept = 0;
        for (std::uint32_t i = 0; i < set->fd_count && i < kSetSize; ++i, ++at)
            if (fds[at].revents & (events | POLLERR | POLLHUP))
                set->fd_array[kept++] = set->fd_array[i];
        set->fd_count = kept;
        total += static_cast<int>(kept);
    };
    reduce(readSet, POLLIN);
    reduce(writeSet, POLLOUT);
    reduce(exceptSet, POLLPRI);
    // A socket in two sets counts once for each set in the total. A timeout gives 0.
    return ready == 0 ? 0 : total;
}

int setSockOpt(Socket s, int level, int name, const void* value, int length)
{
    if (length < 0)
        return failWith(EINVAL);
    int rc =
        ::setsockopt(s, nativeLevel(level), nativeOption(level, name), value, static_cast<socklen_t>(length));
    return rc == 0 ? 0 : fail();
}

int getSockOpt(Socket s, int level, int name, void* value, int* length)
{
    // length is both in and out: the room given, then the size the kernel wrote.
    if (length == nullptr || *length < 0)
        return failWith(EINVAL);
    socklen_t len = static_cast<socklen_t>(*length);
    if (::getsockopt(s, nativeLevel(level), nativeOption(level, name), value, &len) != 0)
        return fail();
    *length = static_cast<int>(len);
    return 0;
}

int sendTo(Socket s, const void* data, int length, int flags, const SockAddr* to, int toLength)
{
    if (length < 0)
        return failWith(EINVAL);
    sockaddr_storage native{};
    socklen_t nativeLength = 0;
    // Only an IPv4 destination is accepted. An unspecified family is refused here, unlike in
    // connect.
    if (!toNative(to, toLength, native, nativeLength) || native.ss_family != AF_INET)
        return failWith(EAFNOSUPPORT);
    // Sends never block and never raise SIGPIPE, whatever flags the caller passes.
    ssize_t n = ::sendto(s, data, static_cast<size_t>(length), flags | MSG_DONTWAIT | MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&native), nativeLength);
    return n < 0 ? fail() : static_cast<int>(n);
}

int send(Socket s, const void* data, int length, int flags)
{
    if (length < 0)
        return failWith(EINVAL);
    ssize_t n = ::send(s, data, static_cast<size_t>(length), flags | MSG_DONTWAIT | MSG_NOSIGNAL);
    return n < 0 ? fail() : static_cast<int>(n);
}

namespace {

int receive(Socket s, void* buffer, int size, int flags, SockAddr* from, int* fromLength)
{
    if (size < 0)
        return failWith(EINVAL);
    sockaddr_storage native{};
    socklen_t nativeLength = sizeof native;
    // With the truncation flag the kernel returns the datagram's real length even when it copied less.
    ssize_t n = ::recvfrom(s, buffer, static_cast<size_t>(size), flags | MSG_TRUNC,
                           reinterpret_cast<sockaddr*>(&native), &nativeLength);
    if (n < 0)
        return fail();
    // A datagram larger than the buffer fails with EMSGSIZE. Its first size bytes are still copied
    // into the buffer and the rest of it is lost.
    if (n > size)
        return failWith(EMSGSIZE);
    // The sender's address is written only when the call succeeds.
    fromNative(native, from, fromLength);
    return static_cast<int>(n);
}

} // namespace

int recvFrom(Socket s, void* buffer, int size, int flags, SockAddr* from, int* fromLength)
{
    // Never waits. An empty socket fails with errorWouldBlock.
    return receive(s, buffer, size, flags | MSG_DONTWAIT, from, fromLength);
}

int recvFromWaiting(Socket s, void* buffer, int size, SockAddr* from, int* fromLength)
{
    // Blocks, bounded only by a receive timeout set with setReceiveTimeout.
    return receive(s, buffer, size, 0, from, fromLength);
}

int setReceiveTimeout(Socket s, std::uint32_t ms)
{
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(ms / 1000);
    // For example, 2500 ms becomes 2 s and 500000 µs. A limit of 0 means no limit.
    limit.tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000);
    return ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 ? 0 : fail();
}

int recv(Socket s, void* buffer, int size, int flags)
{
    return recvFrom(s, buffer, size, flags, nullptr, nullptr);
}

int connect(Socket s, const SockAddr* to, int toLength)
{
    sockaddr_storage native{};
    socklen_t nativeLength = 0;
    if (!toNative(to, toLength, native, nativeLength))
        return failWith(EAFNOSUPPORT);
    if (native.ss_family == AF_INET) {
        sockaddr_in v4{};
        std::memcpy(&v4, &native, sizeof v4);
        // The all-zero IPv4 address with port 0 is treated like an unspecified family and
        // dissolves the association.
        if (v4.sin_addr.s_addr == 0 && v4.sin_port == 0) {
            std::memset(&native, 0, sizeof native);
            native.ss_family = AF_UNSPEC;
        }
    }
    if (native.ss_family != AF_UNSPEC) {
        int rc = ::connect(s, reinterpret_cast<const sockaddr*>(&native), nativeLength);
        return rc == 0 ? 0 : fail();
    }
    // Dissolving lets the kernel drop an automatically chosen local port; keep it, as a socket that
    // merely loses its peer should.
    sockaddr_in before{};
    socklen_t beforeLength = sizeof before;
    // Records whether the socket had a local port before dissolving.
    bool hadPort = ::getsockname(s, reinterpret_cast<sockaddr*>(&before), &beforeLength) == 0 &&
                   before.sin_family == AF_INET && before.sin_port != 0;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&native), nativeLength) != 0)
        return fail();
    sockaddr_in after{};
    socklen_t afterLength = sizeof after;
    if (hadPort && ::getsockname(s, reinterpret_cast<sockaddr*>(&after), &afterLength) == 0 &&
        after.sin_port == 0) {
        // Rebinds to the old port on the address left after dissolving. The bind result is
        // ignored, and connect still reports success.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = before.sin_port;
        local.sin_addr.s_addr = after.sin_addr.s_addr;
        (void)::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    }
    return 0;
}

int bind(Socket s, const SockAddr* local, int localLength)
{
    sockaddr_storage native{};
    socklen_t nativeLength = 0;
    if (!toNative(local, localLength, native, nativeLength) || native.ss_family != AF_INET)
        return failWith(EAFNOSUPPORT);
    return ::bind(s, reinterpret_cast<const sockaddr*>(&native), nativeLength) == 0 ? 0 : fail();
}

int getSockName(Socket s, SockAddr* local, int* localLength)
{
    sockaddr_storage native{};
    socklen_t nativeLength = sizeof native;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&native), &nativeLength) != 0)
        return fail();
    fromNative(native, local, localLength);
    return 0;
}

std::uint16_t localPort(Socket s)
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        fail();
        return 0;
    }
    // A host-order port. It is 0 when the socket has none, is not IPv4, or the query failed, in
    // which case lastError holds the reason.
    return local.sin_family == AF_INET ? ntohs(local.sin_port) : 0;
}

namespace {

// A port from 1 to 65535 written in decimal, the whole text and nothing else.
std::optional<std::uint16_t> portOf(std::string_view text)
{
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // Rejects empty text, signs, anything after the digits, 0, and values above 65535. Leading
    // zeros are allowed, so "080" gives 80.
    if (text.empty() || error != std::errc() || at != end || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// The first and last port of a range written as "first<gap>last".
std::optional<PortRange> rangeOf(std::string_view text, std::string_view gap)
{
    // Splits at the first character of gap. Without one, a single port p stands for the range p to
    // p. Only the part after the gap is trimmed. For example, "1000-2000" gives 1000 to 2000, and
    // "2000-1000" gives nothing.
    const std::size_t split = text.find_first_of(gap);
    const auto first = portOf(text.substr(0, split));
    if (split == std::string_view::npos)
        return first ? std::optional<PortRange>(PortRange{*first, *first}) : std::nullopt;
    const auto last = portOf(trimBlanks(text.substr(split + 1)));
    if (!first || !last || *first > *last)
        return std::nullopt;
    return PortRange{*first, *last};
}

// The whole of a small text file (at most 1 MiB); empty when it cannot be read. It is read in one call
// from its start, again with twice the room while a read fills the room given: the kernel's files of
// port lists give nothing to a read that does not start at the beginning, so their text cannot be
// read in pieces. Plain calls, not a file stream, which would build the standard library's classic
// locale and its facets for these few bytes in every process at its first transfer.
std::string fileText(const char* path)
{
    constexpr std::size_t kLargest = 1 << 20;
    const UniqueFd file(::open(path, O_RDONLY | O_CLOEXEC));
    if (!file)
        return {};
    std::string text(4096, '\0');
    for (;;) {
        // Every read starts at offset 0, so each retry with more room rereads the whole text.
        const ssize_t n = ::pread(file.get(), text.data(), text.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        // A read shorter than the room means the whole text is in. At 1 MiB the text is kept as
        // read, even if the file is longer.
        if (static_cast<std::size_t>(n) < text.size() || text.size() >= kLargest) {
            text.resize(static_cast<std::size_t>(n));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

} // namespace

PortRange parsePortRange(std::string_view text)
{
    // For example, "1024\t5000" gives 1024 to 5000. A reversed or unreadable pair falls back to
    // kDefaultEphemeralPorts.
    const std::string_view body = trimBlanks(text);
    // Two ports are needed: a text of one port is no range here.
    if (body.find_first_of(" \t") == std::string_view::npos)
        return kDefaultEphemeralPorts;
    return rangeOf(body, " \t").value_or(kDefaultEphemeralPorts);
}

std::vector<PortRange> parsePortList(std::string_view text)
{
    std::vector<PortRange> ports;
    std::string_view rest = trimBlanks(text);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        // Items are single ports or first-last ranges. For example, "8080, 9000-9010" gives two
        // ranges.
        const auto range = rangeOf(trimBlanks(rest.substr(0, comma)), "-");
        // Reading stops at the first bad item, and the ranges before it are kept.
        if (!range)
            break;
        ports.push_back(*range);
        if (comma == std::string_view::npos)
            break;
        rest = rest.substr(comma + 1);
    }
    return ports;
}

PortRange ephemeralPortRange()
{
    // An unreadable file gives empty text, and with it the default range.
    return parsePortRange(fileText("/proc/sys/net/ipv4/ip_local_port_range"));
}

std::vector<PortRange> reservedPorts()
{
    // An unreadable or empty file gives no reserved ports.
    return parsePortList(fileText("/proc/sys/net/ipv4/ip_local_reserved_ports"));
}

std::uint32_t inetAddr(const char* text)
{
    // Accepts exactly four decimal parts from 0 to 255, separated by dots, with nothing before or
    // after. There are no hex, octal or short forms. Any failure gives kInAddrNone.
    if (text == nullptr)
        return kInAddrNone;
    std::uint32_t address = 0;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (*p != '.')
                return kInAddrNone;
            ++p;
        }
        if (*p < '0' || *p > '9')
            return kInAddrNone;
        unsigned value = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + static_cast<unsigned>(*p - '0');
            // The digit limit bounds leading zeros: "00000001" is 1, but nine digits fail.
            if (value > 255 || ++digits > 8)
                return kInAddrNone;
            ++p;
        }
        // Parts are packed most significant first, then turned into network order.
        address = (address << 8) | value;
    }
    if (*p != '\0')
        return kInAddrNone;
    return hostToNet32(address);
}

const char* inetNtoa(std::uint32_t address)
{
    // A per-thread buffer. The text stays valid until the same thread calls again. Sixteen bytes
    // hold the longest dotted form and its terminator.
    thread_local char text[16];
    std::uint32_t host = netToHost32(address);
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (host >> 24) & 0xffu, (host >> 16) & 0xffu,
                  (host >> 8) & 0xffu, host & 0xffu);
    return text;
}

std::uint16_t hostToNet16(std::uint16_t v)
{
    return ::htons(v);
}
std::uint16_t netToHost16(std::uint16_t v)
{
    return ::ntohs(v);
}
std::uint32_t hostToNet32(std::uint32_t v)
{
    return ::htonl(v);
}
std::uint32_t netToHost32(std::uint32_t v)
{
    return ::ntohl(v);
}

} // namespace platform::sock
