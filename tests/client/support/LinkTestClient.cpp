// Stream callbacks and socket helpers for the client tests.
#include "LinkTestClient.h"

#include <cstdlib>

#include "GMemoryStream.h"
#include "Sockets.h"

namespace tamvik::test {

namespace {

// Asks malloc for at least one byte, so a request for zero bytes still gets a block of its own.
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

// Both callbacks go back to null when the object is destroyed, so nothing installed by one test
// stays for the next.
StreamCallbacks::~StreamCallbacks()
{
    GExternalAllocateStream::SetAllocator(nullptr);
    GExternalAllocateStream::SetDeallocator(nullptr);
}

std::uint16_t localPort(const GIdComponent& socket)
{
    return platform::sock::localPort(socket.GetSocket());
}

} // namespace tamvik::test
