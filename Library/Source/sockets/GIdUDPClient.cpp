// Sends to and receives from the peer of a UDP client.
#include "GIdUDPClient.h"

#include "GException.h"
#include "GUtil.h"

#include <string_view>

GIdUDPClient::GIdUDPClient() = default;

void GIdUDPClient::SendBuffer(const void* data, int32_t length)
{
    // The peer is copied before the send so that the message can name it. The zero time-out needs
    // the datagram to go at once.
    const GIdAddress peer = Peer();
    try {
        SendBufferTo(peer, data, length, GIdTimeout(0));
    } catch (const GIdETimeout& e) {
        // The text is built before Reset. The new GIdETimeout carries the peer and then the
        // original message.
        std::string text = formatText("[GIdUDPClient] SendBuffer() to %s socket reset, %s",
                                      peer.ToString().c_str(), e.what());
        Reset();
        throw GIdETimeout(text);
    }
}

int32_t GIdUDPClient::ReceiveBuffer(void* buffer, int32_t size, GIdAddress& sender)
{
    try {
        return GIdUDPBase::ReceiveBuffer(buffer, size, sender, receiveTimeout);
    } catch (const GIdETimeout& e) {
        std::string text = formatText("[GIdUDPClient] ReceiveBuffer(%s) socket reset, %s",
                                      Peer().ToString().c_str(), e.what());
        Reset();
        throw GIdETimeout(text);
    }
}

int32_t GIdUDPClient::ReceiveBuffer(void* buffer, int32_t size)
{
    // The wait is the receive time-out plus extraReceiveMilliseconds, 500 + 0 = 500 ms by default.
    return GIdUDPBase::ReceiveBuffer(buffer, size,
                                     GIdTimeout(receiveTimeout.GetMilliseconds() + extraReceiveMilliseconds));
}

void GIdUDPClient::SetHost(const char* text)
{
    // A null text is compared and stored as empty text.
    if (text == nullptr)
        text = "";
    if (std::string_view(GetIpText()) == std::string_view(text))
        return;
    // The socket is reset before the peer's address changes, as it is for the port.
    Reset();
    SetIp(text);
}

void GIdUDPClient::SetHost(const std::string& text)
{
    SetHost(text.c_str());
}

void GIdUDPClient::SetPort(uint16_t port)
{
    if (port == GetPort())
        return;
    Reset();
    GIdAddress::SetPort(port);
}
