// Memory streams: one contiguous buffer, owned (GMemoryStream) or from outside callbacks.
#pragma once

#include "GStream.h"

#include <cstdint>
#include <filesystem>
#include <memory>

// The stream over one contiguous buffer. How the buffer grows is the concrete stream's business.
class GBaseMemoryStream : public GStream {
public:
    void SetMemory(void* buffer, uint32_t capacity) override;
    uint8_t* GetMemory() override { return data_; }
    void SetPosition(uint32_t position) override { position_ = position; }
    uint32_t GetPosition() override { return position_; }
    void SetSize(uint32_t size) override;
    uint32_t GetSize() override { return size_; }
    uint32_t Read(void* destination, uint32_t n) override;
    uint32_t Write(const void* source, uint32_t n) override;
    void WriteString(std::string_view text) override;
    uint32_t CopyFrom(GStream& source, uint32_t n) override;
    uint32_t GetCapacity() override { return capacity_; }
    void Clear() override;

    // Makes the capacity at least n, keeping the first size bytes.
    virtual void Reserve(uint32_t n) = 0;
    // Reserve (n), then size := n; the position stays.
    virtual void Resize(uint32_t n);
    virtual uint8_t* PtrAt(uint32_t offset) { return data_ + offset; }

    // Stores the whole file from the position on. Raises EStreamSome "load error" when the file does
    // not open and "on end of read file" when reading stops before its end.
    void LoadFromFile(const std::filesystem::path& path);

protected:
    GBaseMemoryStream() = default;

    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t position_ = 0;
    uint32_t capacity_ = 0;
};

// A stream that owns its buffer and grows it in steps of 8192 bytes.
class GMemoryStream : public GBaseMemoryStream {
public:
    GMemoryStream() = default;
    // Size n, capacity the smallest multiple of 8192 that holds n; the bytes are not cleared.
    explicit GMemoryStream(uint32_t n);
    ~GMemoryStream() override;

    void Reserve(uint32_t n) override;
    // Frees the buffer; data, size and capacity become 0.
    void Free();

private:
    struct FreeBuffer {
        void operator()(uint8_t* buffer) const;
    };
    using OwnedBuffer = std::unique_ptr<uint8_t, FreeBuffer>;

    uint32_t granularity_ = 8192;
    OwnedBuffer owned_;
};

// A stream that takes every buffer from a process-wide allocate callback and hands it back to a
// process-wide free callback. Both are set once at start-up.
class GExternalAllocateStream : public GBaseMemoryStream {
public:
    // Writes the new buffer into *buffer and the size granted into *size (which holds the size asked
    // for); a null buffer or a smaller size means refusal.
    using Allocator = void (*)(uint8_t** buffer, uint32_t* size);
    // Releases a buffer that the allocator gave (possibly null).
    using Deallocator = void (*)(uint8_t* buffer);

    GExternalAllocateStream() = default;
    ~GExternalAllocateStream() override;

    // Without an allocator raises std::bad_alloc; a refusal raises EStreamNoMemory "memory not
    // allocated" and leaves the stream as it was.
    void Reserve(uint32_t n) override;

    static void SetAllocator(Allocator allocator);
    static void SetDeallocator(Deallocator deallocator);
};
