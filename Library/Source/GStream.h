// The byte stream interface of the foundation library.
#pragma once

#include <cstdint>
#include <string_view>

// A buffer of bytes with a size, a capacity and a position for the next read or write.
class GStream {
public:
    GStream() = default;
    GStream(const GStream&) = delete;
    GStream& operator=(const GStream&) = delete;
    virtual ~GStream() = default;

    // Adopts an outside buffer of the given capacity; the previous buffer is not freed.
    virtual void SetMemory(void* buffer, uint32_t capacity) = 0;
    virtual uint8_t* GetMemory() = 0;
    virtual void SetPosition(uint32_t position) = 0; // unchecked
    virtual uint32_t GetPosition() = 0;
    virtual void SetSize(uint32_t size) = 0;
    virtual uint32_t GetSize() = 0;
    // Copies at most n bytes from the position on; returns the count copied.
    virtual uint32_t Read(void* destination, uint32_t n) = 0;
    // Stores n bytes at the position, growing the buffer when needed; returns n.
    virtual uint32_t Write(const void* source, uint32_t n) = 0;
    // Writes the text's characters without a terminator.
    virtual void WriteString(std::string_view text) = 0;
    // Reads n bytes of the source into this stream at the position (n = 0: the whole source from its
    // start); returns n.
    virtual uint32_t CopyFrom(GStream& source, uint32_t n) = 0;
    virtual uint32_t GetCapacity() = 0;
    // Size and position to 0; buffer and capacity stay.
    virtual void Clear() = 0;
};
