// Parsing of kernel replies from crafted bytes: good messages, and malformed ones that must not be overread.
#include <gtest/gtest.h>

#include "IpHelper.h"
#include "Netlink.h"

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstring>
#include <vector>

using namespace platform;

namespace {

// Appends the raw bytes of value, then pads with zeros to the next multiple of 4, as netlink
// alignment requires. For example, a vector of 17 bytes grows to 20.
template <typename T> void put(std::vector<uint8_t>& bytes, const T& value)
{
    auto p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
    bytes.resize((bytes.size() + 3) & ~size_t{3}, 0);
}

// rta_len counts the 4-byte rtattr header plus the data but not the padding. For a 4-byte address,
// rta_len is 8. The data then follows, padded to a multiple of 4.
void putAttribute(std::vector<uint8_t>& bytes, uint16_t type, const void* data, uint16_t size)
{
    rtattr attr{};
    attr.rta_len = static_cast<unsigned short>(sizeof(rtattr) + size);
    attr.rta_type = type;
    put(bytes, attr);
    auto p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    bytes.resize((bytes.size() + 3) & ~size_t{3}, 0);
}

// Builds an ifaddrmsg followed by an optional IFA_ADDRESS (peer) attribute and then an optional
// IFA_LOCAL attribute. With both present, IFA_LOCAL comes second.
std::vector<uint8_t> addressPayload(uint8_t family, uint8_t prefix, uint32_t index, bool withLocal,
                                    bool withPeer)
{
    std::vector<uint8_t> bytes;
    ifaddrmsg message{};
    message.ifa_family = family;
    message.ifa_prefixlen = prefix;
    message.ifa_index = index;
    put(bytes, message);
    uint32_t local = inet_addr("192.168.1.10"), peer = inet_addr("192.168.1.1");
    if (withPeer)
        putAttribute(bytes, IFA_ADDRESS, &peer, 4);
    if (withLocal)
        putAttribute(bytes, IFA_LOCAL, &local, 4);
    return bytes;
}

} // namespace

TEST(Netlink, AddressMessagesYieldTheOwnAddress)
{
    auto parsed = netlink_detail::parseAddress(addressPayload(AF_INET, 24, 3, true, true));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->address, inet_addr("192.168.1.10")); // IFA_LOCAL, not the peer
    EXPECT_EQ(parsed->prefixLength, 24);
    EXPECT_EQ(parsed->interfaceIndex, 3u);
    // The handle equals the one addressHandle builds from the same interface, address and prefix.
    EXPECT_EQ(parsed->handle, Netlink::addressHandle(3, inet_addr("192.168.1.10"), 24));

    // Without IFA_LOCAL, the IFA_ADDRESS value is used.
    auto peerOnly = netlink_detail::parseAddress(addressPayload(AF_INET, 24, 3, false, true));
    ASSERT_TRUE(peerOnly.has_value());
    EXPECT_EQ(peerOnly->address, inet_addr("192.168.1.1"));

    // Refused in turn: a non-IPv4 family, a prefix over 32, and a message with neither address
    // attribute.
    EXPECT_FALSE(netlink_detail::parseAddress(addressPayload(AF_INET6, 64, 3, true, false)));
    EXPECT_FALSE(netlink_detail::parseAddress(addressPayload(AF_INET, 33, 3, true, false)));
    EXPECT_FALSE(netlink_detail::parseAddress(addressPayload(AF_INET, 24, 3, false, false)));
}

TEST(Netlink, MalformedRepliesAreRefusedWithoutReadingPastThem)
{
    // Every truncation of a good address message either parses or is refused; ASan watches the reads.
    auto good = addressPayload(AF_INET, 24, 3, true, true);
    // n runs through every length from 0 to the full size, so cuts fall inside the fixed header,
    // inside an attribute header and inside attribute data.
    for (size_t n = 0; n <= good.size(); ++n) {
        // The copy holds exactly n bytes, so any read past it leaves the vector's heap block.
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        auto parsed = netlink_detail::parseAddress(cut);
        if (parsed) {
            // A cut that still parses may have lost IFA_LOCAL and fallen back to the peer, so
            // either address is accepted.
            EXPECT_TRUE(parsed->address == inet_addr("192.168.1.10") ||
                        parsed->address == inet_addr("192.168.1.1"));
        }
    }
    // An attribute claiming more bytes than there are ends the walk.
    auto lying = addressPayload(AF_INET, 24, 3, false, false);
    rtattr attr{};
    // rta_len claims 200 bytes, while only the 4-byte attribute header follows.
    attr.rta_len = 200;
    attr.rta_type = IFA_LOCAL;
    put(lying, attr);
    EXPECT_FALSE(netlink_detail::parseAddress(lying));

    // A message header longer than the datagram, or shorter than itself, stops the walk.
    std::vector<uint8_t> datagram;
    nlmsghdr header{};
    // nlmsg_len claims 64 bytes, while the datagram holds only the 16-byte header.
    header.nlmsg_len = 64;
    header.nlmsg_type = RTM_NEWADDR;
    put(datagram, header);
    int calls = 0;
    auto count = [&](uint16_t, uint16_t, uint32_t, std::span<const uint8_t>) { ++calls; };
    EXPECT_FALSE(netlink_detail::forEachMessage(datagram, count));
    // 4 is shorter than the header's own 16 bytes.
    header.nlmsg_len = 4;
    datagram.clear();
    put(datagram, header);
    EXPECT_FALSE(netlink_detail::forEachMessage(datagram, count));
    // Neither bad datagram reaches the callback.
    EXPECT_EQ(calls, 0);

    // Two good messages in one datagram are both seen, the payload cut to each message's length.
    datagram.clear();
    for (uint32_t seq : {7u, 8u}) {
        // Each message is a 16-byte header plus a 4-byte payload. Both sizes are already multiples
        // of 4, so put adds no padding and the messages lie back to back.
        header.nlmsg_len = NLMSG_HDRLEN + 4;
        header.nlmsg_seq = seq;
        put(datagram, header);
        put(datagram, uint32_t{seq});
    }
    std::vector<uint32_t> seen;
    EXPECT_TRUE(netlink_detail::forEachMessage(
        datagram, [&](uint16_t, uint16_t, uint32_t seq, std::span<const uint8_t> p) {
            EXPECT_EQ(p.size(), 4u);
            seen.push_back(seq);
        }));
    // Both sequence numbers arrive in order, and each payload was cut to 4 bytes rather than
    // running to the end of the datagram.
    EXPECT_EQ(seen, (std::vector<uint32_t>{7, 8}));
}

TEST(Netlink, LinkAndNeighbourMessages)
{
    std::vector<uint8_t> link;
    ifinfomsg info{};
    info.ifi_index = 5;
    info.ifi_flags = 0x8; // IFF_LOOPBACK
    put(link, info);
    // The name attribute includes its terminating zero, so its data is three bytes.
    putAttribute(link, IFLA_IFNAME, "lo\0", 3);
    auto parsedLink = netlink_detail::parseLink(link);
    ASSERT_TRUE(parsedLink.has_value());
    EXPECT_EQ(parsedLink->name, "lo");
    EXPECT_TRUE(parsedLink->isLoopback());
    // A name without its terminating zero is still read only within its attribute.
    std::vector<uint8_t> unterminated;
    put(unterminated, info);
    putAttribute(unterminated, IFLA_IFNAME, "eth0", 4);
    // eth0 is written without a zero. Reading it correctly shows that the name's length comes from
    // rta_len.
    EXPECT_EQ(netlink_detail::parseLink(unterminated)->name, "eth0");

    std::vector<uint8_t> neighbour;
    ndmsg nd{};
    nd.ndm_family = AF_INET;
    nd.ndm_ifindex = 4;
    nd.ndm_state = NUD_REACHABLE;
    put(neighbour, nd);
    uint32_t dst = inet_addr("10.0.0.5");
    putAttribute(neighbour, NDA_DST, &dst, 4);
    // 20 link-address bytes exceed what the row can hold. Only the first ten are nonzero.
    uint8_t longAddress[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    putAttribute(neighbour, NDA_LLADDR, longAddress, sizeof(longAddress));
    auto parsed = netlink_detail::parseNeighbour(neighbour);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->address, dst);
    EXPECT_EQ(parsed->interfaceIndex, 4u);
    EXPECT_EQ(parsed->linkAddressLength, 8); // held to the row's eight bytes
    // The eighth byte is kept, so truncation keeps the leading bytes.
    EXPECT_EQ(parsed->linkAddress[7], 8);

    std::vector<uint8_t> noDestination;
    put(noDestination, nd);
    // A neighbour message without NDA_DST is refused.
    EXPECT_FALSE(netlink_detail::parseNeighbour(noDestination));
}

TEST(Netlink, HandlesAreStableAndDistinct)
{
    // Interface 2, this address and prefix 24 make one handle. The same triple always gives the
    // same handle, while changing the prefix or the interface gives another.
    uint32_t a = Netlink::addressHandle(2, inet_addr("1.1.1.4"), 24);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(Netlink::addressHandle(2, inet_addr("1.1.1.4"), 24), a);
    EXPECT_NE(Netlink::addressHandle(2, inet_addr("1.1.1.4"), 25), a);
    EXPECT_NE(Netlink::addressHandle(3, inet_addr("1.1.1.4"), 24), a);
    auto triple = Netlink::addressOfHandle(a);
    ASSERT_TRUE(triple.has_value());
    EXPECT_EQ(triple->interfaceIndex, 2u);
    EXPECT_EQ(triple->address, inet_addr("1.1.1.4"));
    EXPECT_EQ(triple->prefixLength, 24);
    // Neither 0 nor a value with all bits set decodes to a triple.
    EXPECT_FALSE(Netlink::addressOfHandle(0));
    EXPECT_FALSE(Netlink::addressOfHandle(0xFFFFFFFFu));
}

TEST(Netlink, MaskPrefixLengths)
{
    // A contiguous mask gives its count of one bits, from 0 up to 32. A mask whose ones are not
    // contiguous gives -1.
    EXPECT_EQ(prefixLengthOfMask(inet_addr("255.255.255.0")), 24);
    EXPECT_EQ(prefixLengthOfMask(inet_addr("255.255.0.0")), 16);
    EXPECT_EQ(prefixLengthOfMask(inet_addr("0.0.0.0")), 0);
    EXPECT_EQ(prefixLengthOfMask(inet_addr("255.255.255.255")), 32);
    EXPECT_EQ(prefixLengthOfMask(inet_addr("255.0.255.0")), -1);
    EXPECT_EQ(dottedText(inet_addr("1.2.3.4")), "1.2.3.4");
}
