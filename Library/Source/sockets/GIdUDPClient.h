// A UDP socket bound to one peer, with a receive time-out.
#pragma once

#include "GIdUDPBase.h"

#include <string>

// A GIdUDPBase whose second base is its peer's address (255.255.255.255 port 0 until set), with a
// receive time-out of 500 ms. It recreates its socket when a send to the peer or a receive with the
// sender times out, and when the peer changes.
class GIdUDPClient : public GIdUDPBase, public GIdAddress {
public:
    static constexpr uint32_t kDefaultReceiveTimeout = 500;

    GIdUDPClient();

    using GIdUDPBase::ReceiveBuffer;
    using GIdUDPBase::SendBuffer;

    // One datagram to the peer; it must be sendable at once. On a time-out the socket is reset and
    // GIdETimeout "[GIdUDPClient] SendBuffer() to %s socket reset, %s" raised.
    void SendBuffer(const void* data, int32_t length);
    // One datagram from anyone and its sender, within the receive time-out. On a time-out the socket is
    // reset and GIdETimeout "[GIdUDPClient] ReceiveBuffer(%s) socket reset, %s" raised.
    int32_t ReceiveBuffer(void* buffer, int32_t size, GIdAddress& sender);
    // One datagram on the associated socket within the receive time-out plus the extra milliseconds;
    // every failure passes unchanged and the socket stays as it is.
    int32_t ReceiveBuffer(void* buffer, int32_t size);

    // Sets the peer from a dotted text; the socket is recreated only when the text differs from the
    // peer's current dotted text, character by character.
    void SetHost(const char* text);
    void SetHost(const std::string& text);
    // Sets the peer port; the socket is recreated only when the port changes.
    void SetPort(uint16_t port);
    using GIdAddress::GetPort;

    const GIdAddress& Peer() const { return *this; }
    const GIdTimeout& GetReceiveTimeout() const { return receiveTimeout; }
    void SetReceiveTimeout(uint32_t ms) { receiveTimeout.SetMilliseconds(ms); }

protected:
    GIdTimeout receiveTimeout{kDefaultReceiveTimeout};
    // Added to the receive time-out on the associated socket; 0, nothing changes it.
    uint32_t extraReceiveMilliseconds = 0;
};
