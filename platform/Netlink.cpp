// rtnetlink client: requests are built into byte buffers, replies are parsed through bounds checks.
#include "Netlink.h"

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <tuple>
#include <utility>

namespace platform {

namespace {

// Room for one datagram. receive refuses a larger one with EMSGSIZE rather than parsing part of
// it.
constexpr size_t kReceiveBufferSize = 64 * 1024;
// The total number of times dump takes a table. After the fourth interrupted try, the replies of
// that last try are handed on as they are.
constexpr int kDumpAttempts = 4;

// Every failure of this client leaves through here as std::system_error in the generic category,
// so callers can compare the code with errno values such as EEXIST or ETIMEDOUT.
[[noreturn]] void throwErrno(int error, const char* what)
{
    throw std::system_error(error, std::generic_category(), what);
}

// Rounds up to a multiple of 4, the alignment of attributes and messages: 5 becomes 8, while 8
// stays 8.
size_t align4(size_t n)
{
    return (n + 3u) & ~size_t{3};
}

// Copies the bytes into a T instead of casting, so a payload at any alignment can be read. Gives
// nothing when fewer than sizeof(T) bytes remain.
template <typename T> std::optional<T> readStruct(std::span<const uint8_t> bytes)
{
    if (bytes.size() < sizeof(T))
        return std::nullopt;
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

// Walks the route attributes of one message:
//   +--------+--------+----------------+---------+
//   | len 16 | type 16| payload (len-4)| pad to 4|
//   +--------+--------+----------------+---------+
template <typename F> void forEachAttribute(std::span<const uint8_t> bytes, F&& f)
{
    while (bytes.size() >= sizeof(rtattr)) {
        // The dereference holds because the loop condition guarantees that a full header remains.
        auto attr = *readStruct<rtattr>(bytes);
        // A length shorter than the header, or longer than the bytes left, ends the walk silently.
        // Attributes already passed to f stay handled.
        if (attr.rta_len < sizeof(rtattr) || attr.rta_len > bytes.size())
            return;
        // The nested and byte-order flag bits are masked off the type, so callers compare plain
        // attribute numbers.
        f(static_cast<uint16_t>(attr.rta_type & NLA_TYPE_MASK),
          bytes.subspan(sizeof(rtattr), attr.rta_len - sizeof(rtattr)));
        // The last attribute may omit its padding, so the step is capped at the bytes left. For
        // example, rta_len 6 with 6 bytes left steps 6, not 8, and ends the loop.
        size_t step = std::min(align4(attr.rta_len), bytes.size());
        bytes = bytes.subspan(step);
    }
}

// Text up to the first zero byte, or the whole value when it has none.
std::string attributeText(std::span<const uint8_t> value)
{
    auto end = std::find(value.begin(), value.end(), uint8_t{0});
    return std::string(value.begin(), end);
}

// Request builder: message payload struct followed by attributes.
class Request {
public:
    // The payload struct comes first, padded to 4 bytes. Attributes follow in the order they are
    // added.
    template <typename T> explicit Request(const T& header) { append(&header, sizeof(T)); }

    void attribute(uint16_t type, const void* data, size_t size)
    {
        rtattr attr{};
        // rta_len counts the header and the data but not the padding, which append adds
        // afterwards.
        attr.rta_len = static_cast<unsigned short>(sizeof(rtattr) + size);
        attr.rta_type = type;
        append(&attr, sizeof(attr));
        append(data, size);
    }
    // The value is sent in memory order as given. Callers pass addresses already in network order.
    void attribute32(uint16_t type, uint32_t value) { attribute(type, &value, sizeof(value)); }

    std::span<const uint8_t> bytes() const { return bytes_; }

private:
    void append(const void* data, size_t size)
    {
        auto p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
        // Padding after every piece keeps each following attribute header on a 4-byte boundary.
        bytes_.resize(align4(bytes_.size()), 0);
    }
    std::vector<uint8_t> bytes_;
};

// Sets every host bit of the address. Prefix 24 gives host mask 0x000000FF, so the last octet
// becomes 255. Lengths of 32 and above give no host bits, which avoids a shift by 32.
uint32_t prefixBroadcast(uint32_t address, uint8_t prefixLength)
{
    uint32_t hostMask =
        prefixLength == 0 ? 0xFFFFFFFFu : (prefixLength >= 32 ? 0u : (0xFFFFFFFFu >> prefixLength));
    return address | htonl(hostMask);
}

// Process-wide table of address handles: a handle is given out once per (interface, address,
// prefix) and keeps its meaning for the life of the process.
class AddressHandles {
public:
    // One table for the whole process, built on first use. Every Netlink object shares it, so
    // handles outlive the sockets whose dumps produced them.
    static AddressHandles& instance()
    {
        static AddressHandles handles;
        return handles;
    }

    // A known triple returns its handle again. A new triple gets the next number, which is its
    // 1-based position in byHandle_, so the first handle is 1 and none is 0.
    uint32_t handleOf(uint32_t interfaceIndex, uint32_t address, uint8_t prefixLength)
    {
        std::lock_guard lock(mutex_);
        Key key{interfaceIndex, address, prefixLength};
        auto it = byKey_.find(key);
        if (it != byKey_.end())
            return it->second;
        uint32_t handle = static_cast<uint32_t>(byHandle_.size()) + 1;
        byKey_.emplace(key, handle);
        byHandle_.push_back(key);
        return handle;
    }

    // Handle 0, and any handle above the count given out, map to nothing.
    std::optional<Ipv4Address> addressOf(uint32_t handle)
    {
        std::lock_guard lock(mutex_);
        if (handle == 0 || handle > byHandle_.size())
            return std::nullopt;
        const Key& key = byHandle_[handle - 1];
        // The rebuilt address carries the handle itself, so it equals what parseAddress returns
        // for the same triple.
        return Ipv4Address{std::get<0>(key), std::get<1>(key), std::get<2>(key), handle};
    }

private:
    using Key = std::tuple<uint32_t, uint32_t, uint8_t>;
    // Guards both containers, as handles can be made from any thread that parses an address dump.
    std::mutex mutex_;
    // Maps each triple to its handle, so the same triple is handed the same number again.
    std::map<Key, uint32_t> byKey_;
    // Index handle-1 holds the triple. Entries are never removed, so a handle keeps its meaning
    // for the life of the process.
    std::vector<Key> byHandle_;
};

} // namespace

// Reads the IFF_LOOPBACK bit of the flags the kernel reported when the links were dumped.
bool NetworkInterface::isLoopback() const
{
    return (flags & IFF_LOOPBACK) != 0;
}

namespace netlink_detail {

// Netlink message header, then payload, padded to 4 bytes:
//   +---------+---------+----------+-------------+---------+-----------+
//   | len 32  | type 16 | flags 16 | sequence 32 | port 32 | payload   |
//   +---------+---------+----------+-------------+---------+-----------+
bool forEachMessage(
    std::span<const uint8_t> datagram,
    const std::function<void(uint16_t, uint16_t, uint32_t, std::span<const uint8_t>)>& handler)
{
    // Hands each message on in turn. A header shorter than itself, or longer than the bytes left,
    // stops the walk with false after the earlier messages were already handled.
    while (!datagram.empty()) {
        auto header = readStruct<nlmsghdr>(datagram);
        if (!header || header->nlmsg_len < sizeof(nlmsghdr) || header->nlmsg_len > datagram.size())
            return false;
        // The payload starts at NLMSG_HDRLEN, the aligned header size, and ends at nlmsg_len, so
        // trailing padding is excluded.
        handler(header->nlmsg_type, header->nlmsg_flags, header->nlmsg_seq,
                datagram.subspan(NLMSG_HDRLEN, header->nlmsg_len - NLMSG_HDRLEN));
        // As with attributes, the final message may lack its padding, so the step is capped at the
        // bytes left.
        datagram = datagram.subspan(std::min<size_t>(NLMSG_ALIGN(header->nlmsg_len), datagram.size()));
    }
    return true;
}

std::optional<Ipv4Address> parseAddress(std::span<const uint8_t> payload)
{
    auto message = readStruct<ifaddrmsg>(payload);
    // Only IPv4 messages with a prefix of at most 32 are used.
    if (!message || message->ifa_family != AF_INET || message->ifa_prefixlen > 32)
        return std::nullopt;
    std::optional<uint32_t> local, address;
    // Attributes begin after the ifaddrmsg rounded up to netlink alignment.
    forEachAttribute(payload.subspan(NLMSG_ALIGN(sizeof(ifaddrmsg))),
                     [&](uint16_t type, std::span<const uint8_t> value) {
                         // Values that are not exactly four bytes are ignored, so a malformed
                         // attribute is never read as an address.
                         if (value.size() != 4)
                             return;
                         uint32_t a;
                         std::memcpy(&a, value.data(), 4);
                         if (type == IFA_LOCAL)
                             local = a;
                         else if (type == IFA_ADDRESS)
                             address = a;
                     });
    // For IPv4 the interface's own address is IFA_LOCAL; IFA_ADDRESS is the peer on point-to-point links.
    std::optional<uint32_t> own = local ? local : address;
    if (!own)
        return std::nullopt;
    Ipv4Address result;
    result.interfaceIndex = message->ifa_index;
    result.address = *own;
    result.prefixLength = message->ifa_prefixlen;
    // Every parsed address gets its process-wide handle here, so each dump returns the same handle
    // for the same interface, address and prefix.
    result.handle = Netlink::addressHandle(result.interfaceIndex, result.address, result.prefixLength);
    return result;
}

std::optional<NetworkInterface> parseLink(std::span<const uint8_t> payload)
{
    auto message = readStruct<ifinfomsg>(payload);
    // A message with a non-positive index is rejected. Name and alias stay empty when their
    // attributes are absent.
    if (!message || message->ifi_index <= 0)
        return std::nullopt;
    NetworkInterface result;
    result.index = static_cast<uint32_t>(message->ifi_index);
    result.flags = message->ifi_flags;
    forEachAttribute(payload.subspan(NLMSG_ALIGN(sizeof(ifinfomsg))),
                     [&](uint16_t type, std::span<const uint8_t> value) {
                         if (type == IFLA_IFNAME)
                             result.name = attributeText(value);
                         else if (type == IFLA_IFALIAS)
                             result.alias = attributeText(value);
                     });
    return result;
}

std::optional<Neighbour> parseNeighbour(std::span<const uint8_t> payload)
{
    auto message = readStruct<ndmsg>(payload);
    // Only IPv4 rows on a real interface index are used.
    if (!message || message->ndm_family != AF_INET || message->ndm_ifindex <= 0)
        return std::nullopt;
    Neighbour result;
    result.interfaceIndex = static_cast<uint32_t>(message->ndm_ifindex);
    result.state = message->ndm_state;
    result.flags = message->ndm_flags;
    // A row without a four-byte destination attribute is dropped below.
    bool haveAddress = false;
    forEachAttribute(payload.subspan(NLMSG_ALIGN(sizeof(ndmsg))),
                     [&](uint16_t type, std::span<const uint8_t> value) {
                         if (type == NDA_DST && value.size() == 4) {
                             std::memcpy(&result.address, value.data(), 4);
                             haveAddress = true;
                         } else if (type == NDA_LLADDR) {
                             // A link-layer address longer than 8 bytes is cut to 8, and the
                             // stored length says how many bytes are valid.
                             size_t n = std::min(value.size(), result.linkAddress.size());
                             std::copy_n(value.begin(), n, result.linkAddress.begin());
                             result.linkAddressLength = static_cast<uint8_t>(n);
                         }
                     });
    if (!haveAddress)
        return std::nullopt;
    return result;
}

} // namespace netlink_detail

// The buffer is sized once and reused by every receive.
Netlink::Netlink() : buffer_(kReceiveBufferSize)
{
    fd_.reset(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!fd_)
        throwErrno(errno, "netlink socket");
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    // A bounded wait: a reply that never comes must not hang the caller.
    timeval timeout{5, 0};
    // Binding with nl_pid 0 lets the kernel choose the port id. The five-second SO_RCVTIMEO is
    // what turns a lost reply into ETIMEDOUT in receive.
    if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
        ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0)
        throwErrno(errno, "netlink bind");
}

Netlink::~Netlink() = default;
Netlink::Netlink(Netlink&& other) noexcept = default;
Netlink& Netlink::operator=(Netlink&& other) noexcept = default;

// Frames the request behind a fresh header and sends it to the kernel (nl_pid 0). Returns the
// sequence number so that dump and transact can match replies.
uint32_t Netlink::send(uint16_t type, uint16_t flags, std::span<const uint8_t> request)
{
    if (!fd_)
        throwErrno(EBADF, "netlink send");
    nlmsghdr header{};
    header.nlmsg_len = static_cast<uint32_t>(NLMSG_HDRLEN + request.size());
    header.nlmsg_type = type;
    header.nlmsg_flags = flags;
    // Sequence numbers count up from 1 per socket. Late replies to earlier requests carry older
    // numbers and are skipped by the callers.
    header.nlmsg_seq = ++sequence_;
    std::vector<uint8_t> message(NLMSG_HDRLEN + request.size(), 0);
    std::memcpy(message.data(), &header, sizeof(header));
    std::copy(request.begin(), request.end(), message.begin() + NLMSG_HDRLEN);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent = ::sendto(fd_.get(), message.data(), message.size(), 0,
                            reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel));
    if (sent < 0)
        throwErrno(errno, "netlink send");
    // A partial send is reported as EIO and not retried.
    if (static_cast<size_t>(sent) != message.size())
        throwErrno(EIO, "netlink send");
    return header.nlmsg_seq;
}

// One datagram from the kernel; anything from another sender is dropped.
std::span<const uint8_t> Netlink::receive()
{
    for (;;) {
        sockaddr_nl from{};
        iovec io{buffer_.data(), buffer_.size()};
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof(from);
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        ssize_t n = ::recvmsg(fd_.get(), &msg, 0);
        if (n < 0) {
            // A signal during the wait only restarts it.
            if (errno == EINTR)
                continue;
            // EAGAIN here means the socket's receive timeout ran out, so it is reported as
            // ETIMEDOUT.
            throwErrno(errno == EAGAIN ? ETIMEDOUT : errno, "netlink receive");
        }
        // A datagram larger than the buffer is refused rather than parsed in part.
        if (msg.msg_flags & MSG_TRUNC)
            throwErrno(EMSGSIZE, "netlink receive");
        // Datagrams from any port id other than 0 are skipped.
        if (from.nl_pid != 0)
            continue;
        // The span points into buffer_ and stays valid only until the next receive.
        return std::span<const uint8_t>(buffer_.data(), static_cast<size_t>(n));
    }
}

void Netlink::dump(uint16_t type, std::span<const uint8_t> request, const Handler& handler)
{
    // A dump that the kernel marks as interrupted (the table changed meanwhile) is taken again.
    for (int attempt = 1;; ++attempt) {
        // Payloads are copied and held until the dump ends. This way the handler never sees
        // replies from an attempt that is later retried, or from one that ends in an error.
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> messages;
        bool interrupted = false;
        bool done = false;
        int error = 0;
        // Each attempt is a new request with a new sequence number, so replies from an abandoned
        // attempt are ignored.
        uint32_t sequence = send(type, NLM_F_REQUEST | NLM_F_DUMP, request);
        while (!done) {
            bool wellFormed = netlink_detail::forEachMessage(
                receive(),
                [&](uint16_t messageType, uint16_t flags, uint32_t seq, std::span<const uint8_t> payload) {
                    // Replies to other requests, and anything after the end marker in the same
                    // datagram, are ignored.
                    if (seq != sequence || done)
                        return;
                    // The interrupted flag may appear on any message of the dump, not only the
                    // last.
                    if (flags & NLM_F_DUMP_INTR)
                        interrupted = true;
                    if (messageType == NLMSG_DONE) {
                        // The end of a dump may carry the dump's own failure as a negative errno.
                        auto code = readStruct<int32_t>(payload);
                        if (code && *code < 0)
                            error = -*code;
                        done = true;
                    } else if (messageType == NLMSG_ERROR) {
                        auto code = readStruct<int32_t>(payload);
                        // An error reply too short to hold a code counts as EPROTO. A code of 0
                        // leaves error at 0 and ends the dump normally.
                        error = code ? -*code : EPROTO;
                        done = true;
                    } else if (messageType != NLMSG_NOOP) {
                        messages.emplace_back(messageType,
                                              std::vector<uint8_t>(payload.begin(), payload.end()));
                    }
                });
            if (!wellFormed)
                throwErrno(EPROTO, "netlink dump");
        }
        if (error != 0)
            throwErrno(error, "netlink dump");
        // On the last attempt an interrupted dump is accepted as it is.
        if (interrupted && attempt < kDumpAttempts)
            continue;
        for (const auto& [messageType, payload] : messages)
            handler(messageType, payload);
        return;
    }
}

void Netlink::transact(uint16_t type, uint16_t flags, std::span<const uint8_t> request)
{
    // NLM_F_ACK makes the kernel answer success too, with an NLMSG_ERROR whose code is 0, so the
    // loop below always has a reply to wait for.
    uint32_t sequence = send(type, static_cast<uint16_t>(NLM_F_REQUEST | NLM_F_ACK | flags), request);
    for (;;) {
        std::optional<int> result;
        bool wellFormed = netlink_detail::forEachMessage(
            receive(), [&](uint16_t messageType, uint16_t, uint32_t seq, std::span<const uint8_t> payload) {
                // Only the first error reply for this sequence counts. Other messages in the
                // datagram are skipped.
                if (seq != sequence || messageType != NLMSG_ERROR || result)
                    return;
                auto code = readStruct<int32_t>(payload);
                result = code ? -*code : EPROTO;
            });
        if (!wellFormed)
            throwErrno(EPROTO, "netlink request");
        // Datagrams without the reply are read past. The socket timeout bounds the total wait.
        if (result) {
            if (*result != 0)
                throwErrno(*result, "netlink request");
            return;
        }
    }
}

template <typename T, typename Parse>
std::vector<T> Netlink::collect(uint16_t type, std::span<const uint8_t> request, uint16_t replyType,
                                Parse parse)
{
    std::vector<T> result;
    // Replies of other types, and payloads the parser rejects, are skipped, so the result can be
    // shorter than the dump.
    dump(type, request, [&](uint16_t messageType, std::span<const uint8_t> payload) {
        if (messageType != replyType)
            return;
        if (auto item = parse(payload))
            result.push_back(std::move(*item));
    });
    return result;
}

std::vector<Ipv4Address> Netlink::addresses()
{
    ifaddrmsg message{};
    // The family in the request asks the kernel for IPv4 addresses, and parseAddress drops any
    // others.
    message.ifa_family = AF_INET;
    return collect<Ipv4Address>(RTM_GETADDR, Request(message).bytes(), RTM_NEWADDR,
                                netlink_detail::parseAddress);
}

std::vector<NetworkInterface> Netlink::interfaces()
{
    ifinfomsg message{};
    // AF_UNSPEC asks for every link, loopback included.
    message.ifi_family = AF_UNSPEC;
    auto result = collect<NetworkInterface>(RTM_GETLINK, Request(message).bytes(), RTM_NEWLINK,
                                            netlink_detail::parseLink);
    // Sorting by index lets each address find its link by binary search.
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
    // A second, separate dump. An address whose link is not in the first dump is dropped.
    for (const Ipv4Address& address : addresses()) {
        auto it =
            std::lower_bound(result.begin(), result.end(), address.interfaceIndex,
                             [](const NetworkInterface& link, uint32_t index) { return link.index < index; });
        if (it != result.end() && it->index == address.interfaceIndex)
            it->addresses.push_back(address);
    }
    return result;
}

void Netlink::addAddress(uint32_t interfaceIndex, uint32_t address, uint8_t prefixLength)
{
    ifaddrmsg message{};
    message.ifa_family = AF_INET;
    message.ifa_prefixlen = prefixLength;
    message.ifa_scope = RT_SCOPE_UNIVERSE;
    message.ifa_index = interfaceIndex;
    Request request(message);
    request.attribute32(IFA_LOCAL, address);
    // IFA_LOCAL and IFA_ADDRESS carry the same value, since no peer address is given.
    request.attribute32(IFA_ADDRESS, address);
    // Prefixes 31 and 32 get no broadcast attribute. Shorter prefixes get the address with all
    // host bits set.
    if (prefixLength <= 30)
        request.attribute32(IFA_BROADCAST, prefixBroadcast(address, prefixLength));
    // NLM_F_EXCL makes an address that is already present fail with EEXIST instead of being
    // replaced.
    transact(RTM_NEWADDR, NLM_F_CREATE | NLM_F_EXCL, request.bytes());
}

void Netlink::deleteAddress(uint32_t interfaceIndex, uint32_t address, uint8_t prefixLength)
{
    ifaddrmsg message{};
    message.ifa_family = AF_INET;
    message.ifa_prefixlen = prefixLength;
    message.ifa_index = interfaceIndex;
    // The kernel matches the address to delete by interface, prefix and local address. Scope is
    // left at 0 here.
    Request request(message);
    request.attribute32(IFA_LOCAL, address);
    transact(RTM_DELADDR, 0, request.bytes());
}

std::vector<Neighbour> Netlink::neighbours()
{
    ndmsg message{};
    // Asks for the IPv4 neighbour table of every interface.
    message.ndm_family = AF_INET;
    return collect<Neighbour>(RTM_GETNEIGH, Request(message).bytes(), RTM_NEWNEIGH,
                              netlink_detail::parseNeighbour);
}

void Netlink::deleteNeighbour(uint32_t interfaceIndex, uint32_t address)
{
    ndmsg message{};
    message.ndm_family = AF_INET;
    message.ndm_ifindex = static_cast<int>(interfaceIndex);
    Request request(message);
    // Only the interface and the destination are given. No state or link address is needed to
    // delete the row.
    request.attribute32(NDA_DST, address);
    transact(RTM_DELNEIGH, 0, request.bytes());
}

uint32_t Netlink::addressHandle(uint32_t interfaceIndex, uint32_t address, uint8_t prefixLength)
{
    // Static, because the table is shared by the whole process and not tied to one socket.
    return AddressHandles::instance().handleOf(interfaceIndex, address, prefixLength);
}

std::optional<Ipv4Address> Netlink::addressOfHandle(uint32_t handle)
{
    return AddressHandles::instance().addressOf(handle);
}

} // namespace platform
