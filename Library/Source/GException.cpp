// Message storage of the exception family.
#include "GException.h"

#include <cerrno>
#include <cstring>

GException::GException(int32_t code, uint8_t flag) : flag_(flag), code_(code)
{
    store({});
}

GException::GException(std::string_view text) : flag_(0), code_(0)
{
    store(text);
}

GException::GException(int32_t code, std::string_view text, uint8_t flag) : flag_(flag), code_(code)
{
    store(text);
}

void GException::store(std::string_view text) noexcept
{
    // Cuts the text to kMaxMessage characters so the terminator at message_[n] always fits in the
    // 255-byte array; a 300-character text keeps its first 254.
    const std::size_t n = text.size() < kMaxMessage ? text.size() : kMaxMessage;
    if (n > 0)
        std::memcpy(message_, text.data(), n);
    message_[n] = '\0';
}

// errno is read when this constructor runs, so the code is whatever the last failing call left
// there.
GIdEBroadcast::GIdEBroadcast(std::string_view text) : GIdException(text, errno, 0) {}

GIdEClosedGracefully::GIdEClosedGracefully() : GIdException("[GIdBase] closed gracefully", errno, 0) {}
