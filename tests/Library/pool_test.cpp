// Block pools and the lock: block order, chunk growth and links, heap fallback, the allocator, locking.
#include "GCriticalSection.h"
#include "GException.h"
#include "pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <list>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace {

// The sizes are set against the 8184 bytes of blocks a chunk holds: 24 bytes fit 341 times, 8184
// fit exactly once, and 8185 do not fit at all.
struct Element24 {
    unsigned char bytes[24];
};
struct Element8184 {
    unsigned char bytes[8184];
};
struct Element8185 {
    unsigned char bytes[8185];
};

// Gives the byte offset of a block from the start of the newest chunk's storage; the result is
// only meaningful for a block in that chunk.
template <typename T> std::ptrdiff_t offsetInNewest(const Pool_Static<T>& pool, const void* block)
{
    return static_cast<const unsigned char*>(block) - pool.newestChunk()->bytes;
}

// Walks one chunk of a fresh pool: blocks come from the highest offset down to 0, then a new chunk
// that links to the first.
template <typename T> void checkChunkLayout(uint32_t elementSize, uint32_t blocksPerChunk)
{
    Pool_Static<T> pool;
    EXPECT_EQ(pool.elementSize(), elementSize);
    EXPECT_EQ(pool.newestChunk(), nullptr);
    std::vector<T*> blocks;
    for (uint32_t i = 0; i < blocksPerChunk; ++i) {
        blocks.push_back(pool.allocate(1));
        // Block i sits at (blocksPerChunk - 1 - i) times the element size; for 24-byte elements
        // block 0 is at 340 * 24 = 8160.
        EXPECT_EQ(offsetInNewest(pool, blocks.back()), std::ptrdiff_t{blocksPerChunk - 1 - i} * elementSize);
    }
    auto* first = pool.newestChunk();
    // The first chunk links to nothing.
    EXPECT_EQ(Pool_Static<T>::nextChunk(first), nullptr);

    // One allocation past a full chunk makes a new chunk, which becomes the newest and links to
    // the old one; its first block again sits at the highest offset.
    blocks.push_back(pool.allocate(1));
    auto* second = pool.newestChunk();
    ASSERT_NE(second, first);
    EXPECT_EQ(Pool_Static<T>::nextChunk(second), first);
    EXPECT_EQ(offsetInNewest(pool, blocks.back()), std::ptrdiff_t{blocksPerChunk - 1} * elementSize);
    for (T* block : blocks)
        pool.deallocate(block, 1);
}

TEST(Pool_Static, ChunkLayoutPerElementSize)
{
    // Element size is the larger of the type's size and a pointer; 8184 bytes of each chunk hold blocks.
    checkChunkLayout<Element24>(24, 341); // offsets 8160, 8136, ..., 0
    checkChunkLayout<char>(8, 1023);      // the character pool: 8176 first
    checkChunkLayout<uint64_t>(8, 1023);
    // An 8184-byte element fills a whole chunk, so each allocation makes a new chunk and its block
    // lies at offset 0.
    checkChunkLayout<Element8184>(8184, 1);
}

TEST(Pool_Static, FirstTwoBlocksOf24ByteElements)
{
    Pool_Static<Element24> pool;
    Element24* a = pool.allocate(1);
    EXPECT_EQ(offsetInNewest(pool, a), 8160);
    Element24* b = pool.allocate(1);
    EXPECT_EQ(offsetInNewest(pool, b), 8136);
    pool.deallocate(a, 1);
    pool.deallocate(b, 1);
}

TEST(Pool_Static, ReturnedBlockIsHandedOutNextAndLinksToTheOldHead)
{
    Pool_Static<Element24> pool;
    Element24* a = pool.allocate(1);
    Element24* b = pool.allocate(1);
    pool.deallocate(a, 1);
    // The free block's first pointer-sized bytes point at the block that headed the list before.
    void* link;
    std::memcpy(&link, a, sizeof link);
    // b - 1, at 8112, is the next never-used block, so it headed the list until a came back in
    // front of it.
    EXPECT_EQ(link, static_cast<void*>(b - 1));
    // Blocks come back last in, first out.
    EXPECT_EQ(pool.allocate(1), a);
    pool.deallocate(b, 1);
    EXPECT_EQ(pool.allocate(1), b);
    pool.deallocate(a, 1);
    pool.deallocate(b, 1);
}

TEST(Pool_Static, OtherCountsGoToTheHeap)
{
    Pool_Static<Element24> pool;
    // A count other than 1 makes no chunk, so the pair lives outside the pool.
    Element24* pair = pool.allocate(2);
    std::memset(pair, 0xAB, 2 * sizeof(Element24)); // the sanitizer build checks the 48 bytes
    EXPECT_EQ(pool.newestChunk(), nullptr);
    Element24* none = pool.allocate(0);
    EXPECT_EQ(pool.newestChunk(), nullptr);
    pool.deallocate(pair, 2);
    pool.deallocate(none, 0);
    EXPECT_EQ(offsetInNewest(pool, pool.allocate(1)), 8160); // the free list was not touched
    EXPECT_THROW(pool.allocate(SIZE_MAX / 2), std::bad_alloc);
}

TEST(Pool_Static, LargestElementSize)
{
    EXPECT_NO_THROW(Pool_Static<Element8184>{});
    try {
        Pool_Static<Element8185> pool;
        ADD_FAILURE();
    } catch (const GException& e) {
        // 8185 bytes do not fit a chunk's 8184-byte block area; the exception carries code and
        // flag 0.
        EXPECT_STREQ(e.what(), "Pool_Static: size of element is too big");
        EXPECT_EQ(e.code(), 0);
        EXPECT_EQ(e.flag(), 0);
    }
}

TEST(Pool_Static, ThreadsNeverShareABlock)
{
    Pool_Static<Element24> pool;
    std::atomic<bool> clash{false};
    std::vector<std::thread> threads;
    for (unsigned char id = 1; id <= 4; ++id)
        threads.emplace_back([&pool, &clash, id] {
            std::vector<Element24*> held;
            for (int round = 0; round < 200; ++round) {
                for (int i = 0; i < 50; ++i) {
                    held.push_back(pool.allocate(1));
                    std::memset(held.back(), id, sizeof(Element24));
                }
                for (Element24* block : held) {
                    for (unsigned char byte : block->bytes)
                        if (byte != id)
                            clash = true;
                    pool.deallocate(block, 1);
                }
                held.clear();
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(clash);
}

TEST(gallocator_static, SingleElementsComeFromTheProcessPool)
{
    gallocator_static<Element24> allocator;
    Element24* block = allocator.allocate(1);
    // The allocator draws from the process-wide instance, and the block is expected at 8160, the
    // top of its newest chunk.
    const auto& pool = Pool_Static<Element24>::instance();
    EXPECT_EQ(offsetInNewest(pool, block), 8160);
    EXPECT_TRUE(allocator == gallocator_static<char>());
    allocator.deallocate(block, 1);
    EXPECT_EQ(gallocator_static<Element24>().allocate(1), block); // every instance shares the pool
    allocator.deallocate(block, 1);
}

TEST(gallocator_static, ContainersWork)
{
    // The arrival map of a transfer: block number to count.
    using ArrivalMap = std::map<uint32_t, uint8_t, std::less<uint32_t>,
                                gallocator_static<std::pair<const uint32_t, uint8_t>>>;
    ArrivalMap arrivals;
    // Keys run from 1 to 4095 and then wrap to 0, so all 4096 keys appear. Key 1 is hit by blocks
    // 1 and 4097; key 1000 is hit only once, since 5096 is past 5000.
    for (uint32_t block = 1; block <= 5000; ++block)
        arrivals[block % 4096] += 1;
    EXPECT_EQ(arrivals.size(), 4096u);
    EXPECT_EQ(arrivals[1], 2);
    EXPECT_EQ(arrivals[1000], 1);
    arrivals.clear();

    std::list<int, gallocator_static<int>> list{1, 2, 3};
    EXPECT_EQ(list.back(), 3);

    GPoolString text = "127.0.0.1";
    // The tail makes the text longer than the inline buffer, so the string must allocate.
    text += ":69 and a tail long enough to leave the inline buffer";
    GPoolString copy = text;
    EXPECT_EQ(copy, text);
    EXPECT_EQ(std::string(copy.c_str()), "127.0.0.1:69 and a tail long enough to leave the inline buffer");
}

// A map of the process holds its nodes until exit: its pool must outlive it.
std::map<int, int, std::less<int>, gallocator_static<std::pair<const int, int>>> staticMap;

TEST(gallocator_static, StaticContainerOutlivedByItsPool)
{
    // The map's nodes stay allocated after the test, until static destruction at exit.
    staticMap[1] = 2;
    EXPECT_EQ(staticMap.at(1), 2);
}

TEST(GSysCriticalSection, TryEnterFromAnotherThreadFailsWhileHeld)
{
    GSysCriticalSection lock;
    // Probes TryEnter on a fresh thread and leaves at once if it got the lock, so a probe never
    // leaves the lock held.
    auto tryElsewhere = [&lock] {
        bool taken = false;
        std::thread([&] {
            taken = lock.TryEnter();
            if (taken)
                lock.Leave();
        }).join();
        return taken;
    };
    EXPECT_TRUE(tryElsewhere());
    lock.Enter();
    EXPECT_FALSE(tryElsewhere());
    // The holder can enter again, and each Enter needs its own Leave before another thread can
    // take the lock.
    EXPECT_TRUE(lock.TryEnter()); // re-entrant for the holder
    lock.Leave();
    EXPECT_FALSE(tryElsewhere()); // still held once
    lock.Leave();
    EXPECT_TRUE(tryElsewhere());
    {
        // The guard holds the lock for its scope and leaves it at the end.
        GCriticalSectionGuard guard(lock);
        EXPECT_FALSE(tryElsewhere());
    }
    EXPECT_TRUE(tryElsewhere());
}

TEST(GSysCriticalSection, SerialisesThreads)
{
    GSysCriticalSection lock;
    GCriticalSection& section = lock;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                section.Enter();
                // Entering twice per increment checks re-entry under contention; 4 threads times
                // 20000 increments give 80000 only if no increment is lost.
                section.Enter();
                ++counter;
                section.Leave();
                section.Leave();
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
}

} // namespace
