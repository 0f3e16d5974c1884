// Socket handle, select-bounded waits, resets and the raising helpers of the socket layer.
#include "GIdComponent.h"

#include "GException.h"

namespace ps = platform::sock;

GIdComponent::GIdComponent()
{
    WinDllInit::Instance();
    ps::fdZero(readSet);
    ps::fdZero(writeSet);
}

GIdComponent::~GIdComponent()
{
    CloseSocket();
}

void GIdComponent::Reset()
{
    ps::fdZero(readSet);
    ps::fdZero(writeSet);
    CloseSocket();
    CreateSock();
}

int GIdComponent::Renew(uint16_t port)
{
    const ps::Socket old = sock;
    sock = ps::kInvalidSocket;
    try {
        CreateSock();
    } catch (...) {
        sock = old;
        throw;
    }
    GIdAddress local;
    local.SetSpecial(1);
    local.SetPort(port);
    const ps::SockAddr address = local.GetSockAddr();
    if (ps::bind(sock, &address, sizeof address) == ps::kSocketError) {
        const int error = ps::lastError();
        CloseSocket();
        sock = old;
        ps::setLastError(error);
        return error;
    }
    ps::fdZero(readSet);
    ps::fdZero(writeSet);
    armedReceiveMs = 0;
    // Closed without the shutdown that CloseSocket makes first: this component's own calls are the
    // only ones that wait on its socket, and none does now; on a UDP socket the shutdown sends
    // nothing and only wakes such waiters, so the close alone ends the old port as it did.
    if (old != ps::kInvalidSocket)
        ps::closeSocket(old);
    return 0;
}

GIdTimeout GIdComponent::Select(bool forSend, GIdTimeout timeout)
{
    if (sock == ps::kInvalidSocket)
        ThrowError("[GIdComponent] invalid socket", 0);
    if (waitDeferred)
        return timeout;
    ps::FdSet& set = forSend ? writeSet : readSet;
    ps::fdZero(set);
    ps::fdSet(sock, set);
    const int result = ps::select(0, forSend ? nullptr : &set, forSend ? &set : nullptr, nullptr, &timeout);
    if (result == ps::kSocketError)
        ThrowSocketError(forSend ? "[GIdComponent] SEND select failed"
                                 : "[GIdComponent] RECEIVE select failed");
    if (result == 0)
        throw GIdETimeout(forSend ? "[GIdComponent] SEND Timeout" : "[GIdComponent] RECEIVE Timeout");
    if (!ps::fdIsSet(sock, set))
        ThrowSocketError("[GIdComponent] select socket is not in set");
    return timeout;
}

void GIdComponent::CloseSocket()
{
    CloseHandle(sock);
    sock = ps::kInvalidSocket;
    armedReceiveMs = 0;
}

void GIdComponent::CloseHandle(ps::Socket handle)
{
    if (handle == ps::kInvalidSocket)
        return;
    // A socket without a peer refuses the shutdown; that refusal is no error worth remembering.
    const int lastError = ps::lastError();
    ps::shutdown(handle, ps::kSdBoth);
    ps::setLastError(lastError);
    ps::closeSocket(handle);
}

void GIdComponent::ThrowSocketError(std::string_view text)
{
    throw GIdException(text, ps::lastError(), 0);
}

void GIdComponent::ThrowError(std::string_view text, int32_t code)
{
    throw GIdException(text, code, 0);
}

void GIdComponent::ThrowByKind(int kind, std::string_view text)
{
    switch (kind) {
    case 0:
        throw GIdEBroadcast("broadcast failed");
    case 1:
        throw GIdETimeout(text);
    case 2:
        throw GIdEClosedGracefully();
    default:
        ThrowSocketError(text);
    }
}

GIdDatagram::GIdDatagram()
{
    GIdDatagram::CreateSock();
}

void GIdDatagram::CreateSock()
{
    sock = ps::socket(ps::kAfInet, ps::kSockDgram, ps::kIpProtoUdp);
    if (sock == ps::kInvalidSocket)
        ThrowSocketError("[GIdDatagram] CreateSock() failed");
}
