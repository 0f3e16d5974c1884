// Fixed-block pools carved from 8192-byte chunks, and the container allocator that draws from them.
#pragma once

#include "GCriticalSection.h"
#include "GException.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>

// One process-wide pool of equal blocks for the element type T. Single elements come from a free list
// fed by chunks; any other count goes to the general heap. Chunks return to the heap only when the
// pool is destroyed, so a pool's memory is its peak.
//
// Chunk layout (8192 bytes, blocks handed out from the highest offset down):
//
//   +---------+---------+-- ... --+--------------+------------------------+
//   | block 0 | block 1 |         | block n - 1  | unused | next (older)  |
//   +---------+---------+-- ... --+--------------+--------+ chunk pointer +
//   0                                                    8192 - sizeof(void*)
//
// A free block's first pointer-sized bytes hold the address of the next free block.
template <typename T> class Pool_Static {
public:
    static constexpr uint32_t kChunkSize = 8192;
    static constexpr uint32_t kBlockArea = kChunkSize - sizeof(void*);

    // One chunk as the pool carves it.
    struct Chunk {
        unsigned char bytes[kChunkSize];
    };

    Pool_Static() : elementSize_(sizeof(T) > sizeof(void*) ? sizeof(T) : sizeof(void*))
    {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned element type");
        if (elementSize_ > kBlockArea)
            throw GException("Pool_Static: size of element is too big");
    }
    ~Pool_Static()
    {
        while (chunks_) {
            Chunk* next = nextChunk(chunks_);
            ::operator delete(chunks_);
            chunks_ = next;
        }
    }
    Pool_Static(const Pool_Static&) = delete;
    Pool_Static& operator=(const Pool_Static&) = delete;

    // The pool of T for the whole process, made on first use (a container's allocator uses it when the
    // container is constructed, so the pool outlives every static container that uses it).
    static Pool_Static& instance()
    {
        static Pool_Static pool;
        return pool;
    }

    T* allocate(std::size_t n)
    {
        if (n != 1)
            return static_cast<T*>(::operator new(bytesFor(n)));
        GCriticalSectionGuard guard(lock_);
        if (!free_)
            Grow();
        void* block = free_;
        free_ = readLink(block);
        return static_cast<T*>(block);
    }

    void deallocate(T* pointer, std::size_t n)
    {
        GCriticalSectionGuard guard(lock_);
        if (n != 1) {
            ::operator delete(pointer);
            return;
        }
        writeLink(pointer, free_);
        free_ = pointer;
    }

    // Adds one chunk's blocks to the front of the free list, highest offset first out.
    void Grow()
    {
        auto* chunk = static_cast<Chunk*>(::operator new(sizeof(Chunk)));
        writeLink(chunk->bytes + kBlockArea, chunks_);
        chunks_ = chunk;
        const uint32_t count = kBlockArea / elementSize_;
        for (uint32_t i = 0; i < count; ++i) {
            void* block = chunk->bytes + std::size_t{i} * elementSize_;
            writeLink(block, free_);
            free_ = block;
        }
    }

    uint32_t elementSize() const noexcept { return elementSize_; }
    // The newest chunk (null before the first growth) and the older chunk that a chunk links to.
    Chunk* newestChunk() const noexcept { return chunks_; }
    static Chunk* nextChunk(Chunk* chunk) noexcept
    {
        return static_cast<Chunk*>(readLink(chunk->bytes + kBlockArea));
    }

private:
    static std::size_t bytesFor(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        return n * sizeof(T);
    }
    static void* readLink(const void* at) noexcept
    {
        void* link;
        std::memcpy(&link, at, sizeof link);
        return link;
    }
    static void writeLink(void* at, const void* link) noexcept { std::memcpy(at, &link, sizeof link); }

    GSysCriticalSection lock_;
    uint32_t elementSize_;
    Chunk* chunks_ = nullptr;
    void* free_ = nullptr;
};

// Standard-container allocator without state: every allocation and release of T goes to the one
// Pool_Static<T> of the process.
template <typename T> class gallocator_static {
public:
    using value_type = T;
    using is_always_equal = std::true_type;

    gallocator_static() noexcept { Pool_Static<T>::instance(); }
    template <typename U> gallocator_static(const gallocator_static<U>&) noexcept
    {
        Pool_Static<T>::instance();
    }

    T* allocate(std::size_t n) { return Pool_Static<T>::instance().allocate(n); }
    void deallocate(T* pointer, std::size_t n) { Pool_Static<T>::instance().deallocate(pointer, n); }

    template <typename U> bool operator==(const gallocator_static<U>&) const noexcept { return true; }
};

// The character string of the socket layer's address texts, drawing from the character pool.
using GPoolString = std::basic_string<char, std::char_traits<char>, gallocator_static<char>>;
