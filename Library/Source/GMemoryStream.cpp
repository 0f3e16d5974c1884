// Memory streams: reading, writing and growth of one contiguous buffer.
#include "GMemoryStream.h"

#include "GException.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// position + n, refusing what a 32-bit stream cannot hold instead of wrapping around.
uint32_t endOf(uint32_t position, uint32_t n)
{
    const uint64_t end = uint64_t{position} + n;
    if (end > UINT32_MAX)
        throw std::bad_alloc();
    return static_cast<uint32_t>(end);
}

std::atomic<GExternalAllocateStream::Allocator> externalAllocator{nullptr};
std::atomic<GExternalAllocateStream::Deallocator> externalDeallocator{nullptr};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

void GBaseMemoryStream::SetMemory(void* buffer, uint32_t capacity)
{
    data_ = static_cast<uint8_t*>(buffer);
    capacity_ = capacity;
    size_ = std::min(size_, capacity_);
    position_ = std::min(position_, size_);
}

void GBaseMemoryStream::SetSize(uint32_t size)
{
    Resize(size);
    position_ = std::min(position_, size);
}

uint32_t GBaseMemoryStream::Read(void* destination, uint32_t n)
{
    if (position_ >= size_)
        return 0;
    const uint32_t count = std::min(n, size_ - position_);
    if (count > 0)
        std::memcpy(destination, data_ + position_, count);
    position_ += count;
    return count;
}

uint32_t GBaseMemoryStream::Write(const void* source, uint32_t n)
{
    const uint32_t end = endOf(position_, n);
    if (end > capacity_)
        Reserve(end);
    if (n > 0)
        std::memcpy(PtrAt(position_), source, n);
    position_ = end;
    size_ = std::max(size_, end);
    return n;
}

void GBaseMemoryStream::WriteString(std::string_view text)
{
    Write(text.data(), static_cast<uint32_t>(text.size()));
}

uint32_t GBaseMemoryStream::CopyFrom(GStream& source, uint32_t n)
{
    if (n == 0) {
        source.SetPosition(0);
        n = source.GetSize();
    }
    const uint32_t end = endOf(position_, n);
    if (end > capacity_)
        Reserve(end);
    if (n > 0)
        source.Read(PtrAt(position_), n);
    position_ = end;
    size_ = std::max(size_, end);
    return n;
}

void GBaseMemoryStream::Clear()
{
    size_ = 0;
    position_ = 0;
}

void GBaseMemoryStream::Resize(uint32_t n)
{
    Reserve(n);
    size_ = n;
}

// Reads in blocks but ends with the size, position and capacity that storing the file byte by byte
// gives: before each byte the buffer grows to position + 1 when the position has reached the capacity,
// which also happens once more after the last byte when it filled the buffer exactly.
void GBaseMemoryStream::LoadFromFile(const std::filesystem::path& path)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw EStreamSome("load error");
    for (;;) {
        if (position_ >= capacity_)
            Reserve(endOf(position_, 1));
        const uint32_t room = capacity_ - position_;
        const std::size_t got = std::fread(PtrAt(position_), 1, room, file.get());
        const uint32_t count = static_cast<uint32_t>(got);
        // A byte stored at or beyond the size adds one to the size.
        if (position_ >= size_)
            size_ += count;
        else
            size_ = std::max(size_, position_ + count);
        position_ += count;
        if (count < room) {
            if (std::ferror(file.get()))
                throw EStreamSome("on end of read file");
            return;
        }
    }
}

GMemoryStream::GMemoryStream(uint32_t n)
{
    Resize(n);
}

GMemoryStream::~GMemoryStream()
{
    Free();
}

void GMemoryStream::Reserve(uint32_t n)
{
    if (capacity_ >= n)
        return;
    const uint64_t rounded = (uint64_t{n} + granularity_ - 1) / granularity_ * granularity_;
    if (rounded > UINT32_MAX)
        throw std::bad_alloc();
    const auto capacity = static_cast<uint32_t>(rounded);
    // The owned buffer grows in place where the allocator can (large blocks are remapped rather than
    // copied), so growing step by step costs no copy of everything stored so far. A buffer adopted
    // through SetMemory is copied into a fresh owned one and stays its owner's.
    if (data_ == owned_.get()) {
        void* grown = std::realloc(owned_.get(), capacity);
        if (!grown)
            throw std::bad_alloc();
        (void)owned_.release();
        owned_.reset(static_cast<uint8_t*>(grown));
    } else {
        OwnedBuffer fresh(static_cast<uint8_t*>(std::malloc(capacity)));
        if (!fresh)
            throw std::bad_alloc();
        if (size_ > 0)
            std::memcpy(fresh.get(), data_, size_);
        owned_ = std::move(fresh);
    }
    data_ = owned_.get();
    capacity_ = capacity;
}

void GMemoryStream::FreeBuffer::operator()(uint8_t* buffer) const
{
    std::free(buffer);
}

void GMemoryStream::Free()
{
    owned_.reset();
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

GExternalAllocateStream::~GExternalAllocateStream()
{
    if (const Deallocator deallocate = externalDeallocator.load())
        deallocate(data_);
}

void GExternalAllocateStream::Reserve(uint32_t n)
{
    if (capacity_ >= n)
        return;
    const Allocator allocate = externalAllocator.load();
    if (!allocate)
        throw std::bad_alloc();
    const Deallocator deallocate = externalDeallocator.load();
    // The callback must write a buffer: one that writes nothing is taken as a refusal.
    uint8_t* fresh = nullptr;
    uint32_t granted = n;
    allocate(&fresh, &granted);
    if (!fresh || granted < n) {
        if (fresh && deallocate)
            deallocate(fresh);
        throw EStreamNoMemory("memory not allocated");
    }
    uint8_t* old = data_;
    if (size_ > 0)
        std::memcpy(fresh, old, size_);
    data_ = fresh;
    capacity_ = granted;
    if (deallocate)
        deallocate(old);
}

void GExternalAllocateStream::SetAllocator(Allocator allocator)
{
    externalAllocator.store(allocator);
}

void GExternalAllocateStream::SetDeallocator(Deallocator deallocator)
{
    externalDeallocator.store(deallocator);
}
