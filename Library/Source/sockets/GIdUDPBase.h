// UDP socket with a packet buffer: broadcast, and sends and receives with or without addresses.
#pragma once

#include "GIdComponent.h"
#include "GMemoryStream.h"

#include <cstdint>
#include <memory>
#include <string>

// A UDP socket and a 16384-byte packet buffer. Every send and receive except the broadcast first
// waits in a select bounded by its time-out; a zero-length datagram reads as a time-out and a
// datagram longer than the buffer as a receive failure (message too long).
class GIdUDPBase : public GIdDatagram {
public:
    static constexpr uint32_t kPacketBufferSize = 16384;

    GIdUDPBase();
    ~GIdUDPBase() override;

    // Sends the bytes to 255.255.255.255 at the port, without waiting; the broadcast option is on only
    // for the send. Failures raise GIdEBroadcast "broadcast failed".
    void Broadcast(const void* data, int32_t length, uint16_t port);
    // One datagram to an address.
    void SendBufferTo(const GIdAddress& address, const void* data, int32_t length, const GIdTimeout& timeout);
    // One datagram on the associated socket; returns the count sent. A send failure with a non-zero
    // error number resets the socket before it is raised.
    int32_t SendBuffer(const void* data, int32_t length, const GIdTimeout& timeout);
    // One datagram of at most size bytes and its sender's address; returns the count received.
    int32_t ReceiveBuffer(void* buffer, int32_t size, GIdAddress& sender, const GIdTimeout& timeout);
    // One datagram of at most size bytes without the sender; returns the count received.
    int32_t ReceiveBuffer(void* buffer, int32_t size, const GIdTimeout& timeout);
    // One datagram into the packet buffer, returned as text up to its first zero byte; the packet
    // buffer then holds the datagram and one zero byte, its position behind that byte.
    std::string ReceiveString(const GIdTimeout& timeout);
    // Associates the socket with an address (0.0.0.0 port 0 dissolves an association). Raises
    // GIdException "connect failed!".
    void Connect(const GIdAddress& address);

    GMemoryStream* PacketBuffer() const { return packetBuffer.get(); }

protected:
    // Every send and receive first waits with its time-out (Select, which a subclass may override,
    // so that a test can refuse a send), yet the wait in select is made only where it is needed:
    // - a UDP socket takes a datagram at once unless its send buffer is full, which the send itself
    //   reports: the socket is tried first, and only a datagram that would not go waits in select
    //   before it is tried again;
    // - a receive waits in the receive itself, with the time-out armed on the socket; as the
    //   kernel ends such a wait a little late, a quarter less is armed and the rest waited out in
    //   select, so that a receive still gives up when its time-out says (short time-outs wait in
    //   select alone).
    // The time-outs and their failures are those of a wait in select made first ("[GIdComponent]
    // SEND Timeout", "[GIdComponent] RECEIVE Timeout"); each datagram costs one system call less.
    // Both return what the last try returned (a count, or the platform's failure value).
    template <typename Send> int SendWaiting(const GIdTimeout& timeout, Send send);
    int ReceiveWaiting(void* buffer, int32_t size, platform::sock::SockAddr* from, int* fromLength,
                       const GIdTimeout& timeout);
    // Select as the first step of those, which only checks the socket and lets a subclass's refusal
    // through.
    void SelectDeferred(bool forSend, const GIdTimeout& timeout);
    // Time-outs below this wait in select alone: the kernel's tick would make them late.
    static constexpr uint32_t kShortestKernelWaitMs = 40;

    std::unique_ptr<GMemoryStream> packetBuffer;
};
