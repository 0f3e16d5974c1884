// Discovery replies read into the found set: signature, record type, short and duplicate records,
// and the MAC order of the result.
#include "GException.h"
#include "Setcamera.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tamvik::test::Bytes;

// The signature is 21 bytes long, so in a reply the record type sits at byte 21, the MAC at bytes
// 22 to 27 and the IP at bytes 28 to 31.
const std::string kSignature = "Veskara_Optics-Kestro";

// Lays out a reply as signature, type byte, MAC, IP, then padding bytes of 0xEE; an empty MAC or
// IP makes a datagram shorter than a full record.
Bytes reply(std::uint8_t type, const Bytes& mac, const Bytes& ip, std::size_t padding = 0)
{
    Bytes out(kSignature.begin(), kSignature.end());
    out.push_back(type);
    out.insert(out.end(), mac.begin(), mac.end());
    out.insert(out.end(), ip.begin(), ip.end());
    out.insert(out.end(), padding, 0xEE);
    return out;
}

// Each found camera as "MAC IP" text, in the order that Cameras() iterates, so that a test sees
// the order of the set as well as its contents.
std::vector<std::string> macs(const SetCamera& discovery)
{
    std::vector<std::string> out;
    for (const auto& addr : discovery.Cameras())
        out.push_back(addr.MacText() + " " + addr.IpText());
    return out;
}

TEST(Setcamera, AddressRecordAndTexts)
{
    SetCamera discovery;
    EXPECT_EQ(discovery.signature, kSignature);
    EXPECT_EQ(discovery.port, 69);
    // Four padding bytes follow the record, so bytes after byte 31 are accepted and left unread.
    discovery.ParseReply(reply(1, {0x00, 0x0A, 0x1B, 0xC2, 0x3D, 0xF4}, {10, 0, 0, 255}, 4));
    EXPECT_EQ(macs(discovery), std::vector<std::string>{"00-0A-1B-C2-3D-F4 10.0.0.255"});
    // A default-made address has the IP text 0.0.0.0.
    EXPECT_EQ(KestroAddr().IpText(), "0.0.0.0");
}

TEST(Setcamera, DatagramsThatAreNoAddressRecordAreIgnored)
{
    const Bytes mac = {2, 0, 0, 0, 0, 1};
    const Bytes ip = {192, 168, 1, 10};
    Bytes noSignature = reply(1, mac, ip);
    noSignature[3] = 'X';
    Bytes shortRecord = reply(1, mac, ip);
    // 21 signature bytes, one type byte and nine record bytes make 31, one short of the 32 that
    // the MAC and IP need.
    shortRecord.resize(21 + 1 + 9); // one byte short of the record
    Bytes signatureAtThree = {'a', 'b', 'c'};
    signatureAtThree.insert(signatureAtThree.end(), kSignature.begin(), kSignature.end());
    signatureAtThree.insert(signatureAtThree.end(), {1, 2, 0, 0, 0, 0, 1, 192, 168, 1, 10});

    const struct {
        const char* what;
        Bytes datagram;
    } cases[] = {
        {"no signature", noSignature},
        {"record type 2", reply(2, mac, ip)},
        {"type 1 with nine record bytes", shortRecord},
        {"type 1 alone", reply(1, {}, {})},
        // Byte 21 is then a letter of the signature, which is no record type.
        {"signature at offset 3", signatureAtThree},
        {"empty", {}},
    };
    // A fresh discovery for each case, so that a camera found in one case cannot hide a failure in
    // another.
    for (const auto& c : cases) {
        SetCamera discovery;
        EXPECT_NO_THROW(discovery.ParseReply(c.datagram)) << c.what;
        EXPECT_TRUE(discovery.Cameras().empty()) << c.what;
    }
}

TEST(Setcamera, SignatureAnywhereDropsTheFirst21Bytes)
{
    SetCamera discovery;
    Bytes datagram = {'a', 'b', 'c'};
    datagram.insert(datagram.end(), kSignature.begin(), kSignature.end());
    std::span<const std::uint8_t> payload(datagram);
    // The signature sits at offset 3, yet the first 21 bytes are dropped: 24 - 21 = 3 bytes
    // remain, starting at letter 18 of the signature, 't'.
    ASSERT_TRUE(discovery.StripSignature(payload));
    ASSERT_EQ(payload.size(), 3u);
    EXPECT_EQ(payload[0], 't');
}

TEST(Setcamera, OnlyTheSignatureEndsTheSearch)
{
    SetCamera discovery;
    const Bytes only(kSignature.begin(), kSignature.end());
    // A datagram of nothing but the signature throws instead of being ignored.
    EXPECT_THROW(discovery.ParseReply(only), GException);
}

TEST(Setcamera, FirstReplyOfAMacWinsAndMacsSortUnsigned)
{
    SetCamera discovery;
    discovery.ParseReply(reply(1, {2, 0, 0, 0, 0, 2}, {10, 0, 0, 2}));
    discovery.ParseReply(reply(1, {2, 0, 0, 0, 0, 0x80}, {10, 0, 0, 3}));
    discovery.ParseReply(reply(1, {2, 0, 0, 0, 0, 0x7F}, {10, 0, 0, 4}));
    discovery.ParseReply(reply(1, {2, 0, 0, 0, 0, 1}, {10, 0, 0, 5}));
    discovery.ParseReply(reply(1, {2, 0, 0, 0, 0, 2}, {10, 0, 0, 9}));
    EXPECT_EQ(macs(discovery),
              (std::vector<std::string>{"02-00-00-00-00-01 10.0.0.5", "02-00-00-00-00-02 10.0.0.2",
                                        "02-00-00-00-00-7F 10.0.0.4", "02-00-00-00-00-80 10.0.0.3"}));
}

TEST(Setcamera, ReadAddrRefusesAShortPayload)
{
    // Nine bytes are one fewer than the six MAC and four IP bytes of a record.
    const Bytes nine(9, 1);
    EXPECT_THROW(SetCamera::ReadAddr(nine), GException);
}

} // namespace
