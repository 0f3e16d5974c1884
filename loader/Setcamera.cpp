// Camera discovery: a broadcast query on UDP port 69 and the MAC and IPv4 address of every answer.
#include "Setcamera.h"

#include "Clock.h"
#include "GException.h"
#include "GIdUDPBase.h"

#include <algorithm>
#include <cstdio>
#include <vector>

std::string KestroAddr::IpText() const
{
    return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
           std::to_string(ip[3]);
}

std::string KestroAddr::MacText() const
{
    // The buffer holds 17 characters (six hex pairs and five dashes) plus the terminating NUL.
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    return text;
}

bool CompareKestroAddr::operator()(const KestroAddr& a, const KestroAddr& b) const
{
    // Only the MAC is compared, so two answers with the same MAC but different IPs make one entry
    // in the found set, and the first one kept stays.
    return std::lexicographical_compare(std::begin(a.mac), std::end(a.mac), std::begin(b.mac),
                                        std::end(b.mac));
}

SetCamera::SetCamera() : signature("Veskara_Optics-Kestro"), port(69) {}

std::uint32_t SetCamera::Find(std::uint32_t broadcasts, std::uint32_t timeoutMs)
{
    GIdUDPBase socket;
    // The query is the signature's bytes followed by the type byte 1. No terminating NUL is sent.
    std::vector<std::uint8_t> query(signature.begin(), signature.end());
    query.push_back(0x01);
    const auto sendQuery = [&] {
        socket.Broadcast(query.data(), static_cast<std::int32_t>(query.size()),
                         static_cast<std::uint16_t>(port));
    };

    // The set is cleared before the first broadcast, which stands outside the try. If that
    // broadcast throws, the exception reaches the caller and the set is left empty.
    found.clear();
    sendQuery();

    platform::Clock& clock = platform::clock();
    std::uint32_t periodStart = clock.tickCount();
    std::uint32_t periodsEnded = 0;
    std::uint8_t buffer[kReplyBuffer];
    try {
        for (;;) {
            const std::int32_t received = socket.ReceiveBuffer(buffer, sizeof buffer, GIdTimeout(timeoutMs));
            ParseReply({buffer, static_cast<std::size_t>(received)});
            const std::uint32_t now = clock.tickCount();
            // Unsigned subtraction survives a tick-count wrap: with periodStart 0xFFFFFF00 and now
            // 0x00000064, elapsed is 356.
            const std::uint32_t elapsed = now - periodStart;
            // Time is checked only after a receive returns, so a period ends with the first
            // datagram that arrives after timeoutMs has passed.
            if (elapsed > timeoutMs) {
                ++periodsEnded;
                // With broadcasts 0, the first period that ends already gives 1 >= 0, so 0 behaves
                // like 1.
                if (periodsEnded >= broadcasts)
                    break;
                // Each new query starts a fresh period from now, not from the old period's end.
                sendQuery();
                periodStart = now;
            }
            clock.sleep(1);
        }
    } catch (...) {
        // Whatever goes wrong after the first query ends the search; the answers so far stand.
    }
    return static_cast<std::uint32_t>(found.size());
}

void SetCamera::ParseReply(std::span<const std::uint8_t> datagram)
{
    if (!StripSignature(datagram))
        return;
    if (datagram.empty())
        throw GException("[SetCamera] reply without record");
    // The byte right after the dropped signature bytes is the record type, and the record starts
    // after it.
    const std::uint8_t type = datagram.front();
    datagram = datagram.subspan(1);
    // A shorter type-1 record is a broken answer of one device; the other cameras still count.
    if (type != 1 || datagram.size() < kRecordSize)
        return;
    found.insert(ReadAddr(datagram));
}

bool SetCamera::StripSignature(std::span<const std::uint8_t>& datagram) const
{
    const auto at = std::search(datagram.begin(), datagram.end(), signature.begin(), signature.end(),
                                [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    // An empty needle would match at begin, so an empty signature is refused outright.
    if (signature.empty() || at == datagram.end())
        return false;
    // The first signature.size() bytes are always dropped, wherever the match stood. Since a match
    // was found, the datagram is at least that long, and min only bounds the subspan.
    datagram = datagram.subspan(std::min(signature.size(), datagram.size()));
    return true;
}

KestroAddrInherit SetCamera::ReadAddr(std::span<const std::uint8_t> payload)
{
    KestroAddrInherit addr;
    if (payload.size() < kRecordSize)
        throw GException("[SetCamera] short address record");
    // The MAC comes from bytes 0 to 5 and the IPv4 address from bytes 6 to 9. Anything after the
    // ten bytes is not read.
    std::copy_n(payload.begin(), 6, addr.mac);
    std::copy_n(payload.begin() + 6, 4, addr.ip);
    return addr;
}
