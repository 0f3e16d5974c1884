// UDP sends, receives and the broadcast.
#include "GIdUDPBase.h"

#include "GException.h"
#include "GUtil.h"

#include <cerrno>
#include <chrono>

namespace ps = platform::sock;

// The packet buffer is made once per object with kPacketBufferSize bytes and is reused by every
// ReceiveString call.
GIdUDPBase::GIdUDPBase() : packetBuffer(std::make_unique<GMemoryStream>(kPacketBufferSize)) {}

GIdUDPBase::~GIdUDPBase()
{
    // Released in the destructor body, so the packet buffer is gone before the base class
    // destructors run.
    packetBuffer.reset();
}

void GIdUDPBase::Broadcast(const void* data, int32_t length, uint16_t port)
{
    // The broadcast option is on only around the one send. Each of the three steps throws through
    // ThrowByKind as soon as it fails.
    int32_t on = 1;
    if (ps::setSockOpt(sock, ps::kSolSocket, ps::kSoBroadcast, &on, sizeof on) != 0)
        ThrowByKind(0, {});
    GIdAddress to;
    to.SetSpecial(0);
    to.SetPort(port);
    const ps::SockAddr address = to.GetSockAddr();
    if (ps::sendTo(sock, data, length, 0, &address, sizeof address) == ps::kSocketError)
        ThrowByKind(0, {});
    int32_t off = 0;
    if (ps::setSockOpt(sock, ps::kSolSocket, ps::kSoBroadcast, &off, sizeof off) != 0)
        ThrowByKind(0, {});
}

void GIdUDPBase::SelectDeferred(bool forSend, const GIdTimeout& timeout)
{
    // waitDeferred is set only while this Select runs. The catch clears it before rethrowing, so a
    // throwing Select never leaves it set.
    waitDeferred = true;
    try {
        Select(forSend, timeout);
    } catch (...) {
        waitDeferred = false;
        throw;
    }
    waitDeferred = false;
}

template <typename Send> int GIdUDPBase::SendWaiting(const GIdTimeout& timeout, Send send)
{
    // A wait bounded by the time-out comes first and the send is then tried. Only a would-block
    // failure leads to a second Select with the full time-out and one more try, whose result is
    // returned as it is.
    SelectDeferred(true, timeout);
    const int sent = send();
    if (sent != ps::kSocketError || ps::lastError() != ps::errorWouldBlock())
        return sent;
    Select(true, timeout);
    return send();
}

int GIdUDPBase::ReceiveWaiting(void* buffer, int32_t size, ps::SockAddr* from, int* fromLength,
                               const GIdTimeout& timeout)
{
    SelectDeferred(false, timeout);
    const uint32_t ms = timeout.GetMilliseconds();
    // Time-outs below kShortestKernelWaitMs never arm the socket: they wait in select and then
    // receive at once.
    if (ms < kShortestKernelWaitMs) {
        Select(false, timeout);
        return ps::recvFrom(sock, buffer, size, 0, from, fromLength);
    }
    using Clock = std::chrono::steady_clock;
    // The deadline counts the full time-out from after the first SelectDeferred.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    // The kernel's wait ends late by up to an eighth of the time-out and a tick: a quarter less is
    // armed, and whatever is left after it is waited out in select.
    const uint32_t armed = ms - ms / 4;
    // armedReceiveMs remembers the value last armed on the socket, so a repeated time-out skips
    // the setReceiveTimeout call. For 200 ms, armed is 200 - 200 / 4 = 150. If arming fails, the
    // cached value stays unequal and the kernel receive below is skipped.
    if (armedReceiveMs != armed && ps::setReceiveTimeout(sock, armed) == 0)
        armedReceiveMs = armed;
    const int received = armedReceiveMs == armed ? ps::recvFromWaiting(sock, buffer, size, from, fromLength)
                                                 : ps::kSocketError;
    // A datagram, or a hard error from an armed receive, is returned as it is. Would-block (the
    // armed wait ran out), an interruption or an unarmed socket go on to select with what remains
    // of the deadline. For example, 200 ms with the kernel wait ending at 160 ms leaves about 40
    // ms.
    if (received != ps::kSocketError ||
        (armedReceiveMs == armed && ps::lastError() != ps::errorWouldBlock() &&
         ps::lastError() != ps::errorInterrupted()))
        return received;
    // Rounded up, so a fraction of a millisecond still gives a wait. A passed deadline gives a
    // zero time-out.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    Select(false, GIdTimeout(left > 0 ? static_cast<uint32_t>(left) : 0));
    return ps::recvFrom(sock, buffer, size, 0, from, fromLength);
}

void GIdUDPBase::SendBufferTo(const GIdAddress& address, const void* data, int32_t length,
                              const GIdTimeout& timeout)
{
    const ps::SockAddr to = address.GetSockAddr();
    const int sent = SendWaiting(timeout, [&] { return ps::sendTo(sock, data, length, 0, &to, sizeof to); });
    if (sent == ps::kSocketError) {
        // errno is read first, before lastError, ToString and formatText run, and goes into the
        // text. The platform's error number goes into the exception.
        const int runtimeError = errno;
        const int error = ps::lastError();
        throw GIdException(formatText("[GIdUDPBase] SendBufferTo(%s, %p, %d, %d) SOCKET_ERROR %d",
                                      address.ToString().c_str(), data, length,
                                      static_cast<int>(timeout.GetMilliseconds()), runtimeError),
                           error, 0);
    }
    // A datagram sent only in part is raised as a socket error.
    if (sent != length)
        ThrowSocketError("[GIdUDPBase] SendBufferTo() Send Size Failed");
}

int32_t GIdUDPBase::SendBuffer(const void* data, int32_t length, const GIdTimeout& timeout)
{
    const int sent = SendWaiting(timeout, [&] { return ps::send(sock, data, length, 0); });
    if (sent == ps::kSocketError) {
        const int error = ps::lastError();
        // The socket is reset only for a non-zero error number, and before the exception is built.
        if (error != 0)
            Reset();
        throw GIdException(formatText("[GIdUDPBase] SendBuffer(%p, %d, %d) SOCKET_ERROR %d", data, length,
                                      static_cast<int>(timeout.GetMilliseconds()), error),
                           ps::lastError(), 0);
    }
    if (sent != length)
        ThrowSocketError("[GIdUDPBase] SendBuffer() Send Size Failed");
    return sent;
}

int32_t GIdUDPBase::ReceiveBuffer(void* buffer, int32_t size, GIdAddress& sender, const GIdTimeout& timeout)
{
    ps::SockAddr from{};
    int fromLength = sizeof from;
    const int received = ReceiveWaiting(buffer, size, &from, &fromLength, timeout);
    if (received == ps::kSocketError) {
        const int error = ps::lastError();
        throw GIdException(formatText("[GIdUDPBase] ReceiveBuffer failed.0, code %d", error), error, 0);
    }
    // The sender is recorded before the zero-length check, so a datagram that reads as a time-out
    // still updates sender.
    sender.SetSockAddr(from);
    if (received == 0)
        throw GIdETimeout("[GIdUDPBase] ReceiveBuffer().0");
    return received;
}

int32_t GIdUDPBase::ReceiveBuffer(void* buffer, int32_t size, const GIdTimeout& timeout)
{
    const int received = ReceiveWaiting(buffer, size, nullptr, nullptr, timeout);
    if (received == ps::kSocketError) {
        const int error = ps::lastError();
        throw GIdException(formatText("[GIdUDPBase] ReceiveBuffer failed.1, code %d", error), error, 0);
    }
    if (received == 0)
        throw GIdETimeout("[GIdUDPBase] ReceiveBuffer().1");
    return received;
}

std::string GIdUDPBase::ReceiveString(const GIdTimeout& timeout)
{
    // The buffer is cleared before each receive, and its whole capacity is offered to
    // ReceiveBuffer.
    packetBuffer->Clear();
    const int32_t received =
        ReceiveBuffer(packetBuffer->GetMemory(), static_cast<int32_t>(packetBuffer->GetCapacity()), timeout);
    // Size and position both end at the datagram's length, so the zero byte lands just behind it.
    // The returned text stops at the first zero byte, so a datagram "ab", zero, "cd" returns "ab".
    packetBuffer->SetSize(static_cast<uint32_t>(received));
    packetBuffer->SetPosition(static_cast<uint32_t>(received));
    const uint8_t zero = 0;
    packetBuffer->Write(&zero, 1);
    return std::string(reinterpret_cast<const char*>(packetBuffer->GetMemory()));
}

void GIdUDPBase::Connect(const GIdAddress& address)
{
    const ps::SockAddr to = address.GetSockAddr();
    if (ps::connect(sock, &to, sizeof to) == ps::kSocketError)
        ThrowSocketError("connect failed!");
}
