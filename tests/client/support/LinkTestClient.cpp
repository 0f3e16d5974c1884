// Stream callbacks and socket helpers for the client tests.
#include "LinkTestClient.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

#include "GMemoryStream.h"

namespace tamvik::test {

namespace {

void allocate(std::uint8_t** buffer, std::uint32_t* size)
{
    *buffer = static_cast<std::uint8_t*>(std::malloc(*size == 0 ? 1 : *size));
}

void release(std::uint8_t* buffer)
{
    std::free(buffer);
}

} // namespace

StreamCallbacks::StreamCallbacks()
{
    GExternalAllocateStream::SetAllocator(allocate);
    GExternalAllocateStream::SetDeallocator(release);
}

StreamCallbacks::~StreamCallbacks()
{
    GExternalAllocateStream::SetAllocator(nullptr);
    GExternalAllocateStream::SetDeallocator(nullptr);
}

std::uint16_t localPort(const GIdComponent& socket)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(socket.GetSocket(), reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

} // namespace tamvik::test
