// Memory streams: sizes, capacities and positions, file loading and the external allocator.
#include "GException.h"
#include "GMemoryStream.h"
#include "support/Files.h"
#include "support/Streams.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tamvik::test::Bytes;
using tamvik::test::contents;
using tamvik::test::TempFolder;

// Size, position and capacity are bundled so that one EXPECT_EQ compares all three. The operator<<
// below lets gtest print the shape when a check fails.
struct Shape {
    uint32_t size, position, capacity;
    bool operator==(const Shape&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shape& s)
{
    return out << "size " << s.size << " position " << s.position << " capacity " << s.capacity;
}

// shapeOf takes the GStream base, so the same helper serves the memory stream and the
// external-allocator stream.
Shape shapeOf(GStream& s)
{
    return {s.GetSize(), s.GetPosition(), s.GetCapacity()};
}

std::vector<uint8_t> pattern(std::size_t n, uint8_t seed = 0)
{
    // Byte i is (i * 7 + seed) mod 256. Because 7 is odd, any 256 consecutive bytes all differ.
    // With seed 3 the bytes begin 3, 10, 17.
    std::vector<uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + seed);
    return bytes;
}

TEST(GMemoryStream, ConstructedSizeRoundsCapacityToGranularity)
{
    struct Case {
        uint32_t n, capacity;
    };
    // Capacity is the size rounded up to a multiple of 8192: 8193 becomes 16384 and 8192 stays
    // 8192. A size of 0 allocates no buffer at all.
    for (const Case& c :
         {Case{0, 0}, Case{1, 8192}, Case{8192, 8192}, Case{8193, 16384}, Case{16384, 16384}}) {
        GMemoryStream s(c.n);
        EXPECT_EQ(shapeOf(s), (Shape{c.n, 0, c.capacity})) << c.n;
        EXPECT_EQ(s.GetMemory() == nullptr, c.n == 0) << c.n;
    }
    GMemoryStream empty;
    EXPECT_EQ(shapeOf(empty), (Shape{0, 0, 0}));
    EXPECT_EQ(empty.GetMemory(), nullptr);
}

TEST(GMemoryStream, WriteGrowsInStepsAndKeepsBytes)
{
    GMemoryStream s;
    const auto first = pattern(10);
    EXPECT_EQ(s.Write(first.data(), 10), 10u);
    EXPECT_EQ(shapeOf(s), (Shape{10, 10, 8192}));
    // After the first 10 bytes, 8183 more bring the size to 8193. That is one past 8192, so the
    // capacity steps up to 16384 and the first bytes must survive the move.
    const auto second = pattern(8183, 3);
    s.Write(second.data(), 8183);
    EXPECT_EQ(shapeOf(s), (Shape{8193, 8193, 16384}));
    auto expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(contents(s), expected);

    // Writing inside the stream overwrites and leaves the size.
    s.SetPosition(2);
    s.Write("zz", 2);
    // Two bytes written at position 2 move the position to 4. The size stays 8193.
    EXPECT_EQ(shapeOf(s), (Shape{8193, 4, 16384}));
    EXPECT_EQ(s.GetMemory()[2], 'z');

    // A position beyond the size: the write lands there and the size follows it.
    GMemoryStream gap;
    gap.SetPosition(100);
    gap.Write("ab", 2);
    // The stream starts empty, and a write at 100 makes the size 102. The first two checks show
    // 8192 as the smallest capacity once anything is held.
    EXPECT_EQ(shapeOf(gap), (Shape{102, 102, 8192}));
    EXPECT_EQ(gap.PtrAt(100)[1], 'b');
}

TEST(GMemoryStream, ReadStopsAtTheSize)
{
    GMemoryStream s;
    const auto bytes = pattern(10);
    s.Write(bytes.data(), 10);
    // Only 2 of the 10 bytes lie past position 8, so a read of 5 returns 2 and stops at the size.
    // From position 50, past the size, a read returns 0 and leaves the position where it was.
    s.SetPosition(8);
    std::array<uint8_t, 5> out{};
    EXPECT_EQ(s.Read(out.data(), 5), 2u);
    EXPECT_EQ(out[0], bytes[8]);
    EXPECT_EQ(out[1], bytes[9]);
    EXPECT_EQ(s.GetPosition(), 10u);
    EXPECT_EQ(s.Read(out.data(), 5), 0u);
    s.SetPosition(50);
    EXPECT_EQ(s.Read(out.data(), 5), 0u);
    EXPECT_EQ(s.GetPosition(), 50u);
}

TEST(GMemoryStream, SetSizeClearAndWriteString)
{
    GMemoryStream s;
    s.WriteString("abc");
    EXPECT_EQ(shapeOf(s), (Shape{3, 3, 8192}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetMemory()), 3), "abc");

    s.SetSize(10);
    s.SetPosition(10);
    // Shrinking the size to 5 pulls the position of 10 back to 5.
    s.SetSize(5);
    EXPECT_EQ(shapeOf(s), (Shape{5, 5, 8192}));
    s.SetSize(20000); // grows; the position stays
    // 20000 rounds up to 24576, three steps of 8192. The first bytes are kept through the growth.
    EXPECT_EQ(shapeOf(s), (Shape{20000, 5, 24576}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetMemory()), 3), "abc");
    // Clear empties size and position but keeps the capacity.
    s.Clear();
    EXPECT_EQ(shapeOf(s), (Shape{0, 0, 24576}));

    s.Resize(7); // unlike SetSize, leaves the position alone
    s.SetPosition(7);
    s.Resize(2);
    // Resize leaves the position of 7 beyond the new size of 2.
    EXPECT_EQ(shapeOf(s), (Shape{2, 7, 24576}));
}

TEST(GMemoryStream, CopyFrom)
{
    GMemoryStream source;
    const auto bytes = pattern(300);
    source.Write(bytes.data(), 300);

    // n = 0 takes the whole source from its start, whatever its position.
    GMemoryStream target;
    target.WriteString("head");
    // The 300 bytes land after the 4 bytes already held, giving a size of 304. The source is read
    // up to its end, so its position ends at 300.
    EXPECT_EQ(target.CopyFrom(source, 0), 300u);
    EXPECT_EQ(shapeOf(target), (Shape{304, 304, 8192}));
    EXPECT_EQ(std::vector<uint8_t>(target.PtrAt(4), target.PtrAt(304)), bytes);
    EXPECT_EQ(source.GetPosition(), 300u);

    // A count beyond what the source holds still moves the position and size by the count.
    source.SetPosition(290);
    GMemoryStream partial;
    // From position 290 the source holds only 10 bytes, yet the count 100 is reported and becomes
    // the size. Only the first 10 bytes are compared.
    EXPECT_EQ(partial.CopyFrom(source, 100), 100u);
    EXPECT_EQ(shapeOf(partial), (Shape{100, 100, 8192}));
    EXPECT_EQ(std::vector<uint8_t>(partial.PtrAt(0), partial.PtrAt(10)),
              std::vector<uint8_t>(bytes.begin() + 290, bytes.end()));
}

TEST(GMemoryStream, AdoptedBufferIsNeverFreedByTheStream)
{
    std::array<uint8_t, 16> outside{};
    outside[0] = 'o';
    auto s = std::make_unique<GMemoryStream>(100);
    s->SetPosition(50);
    // Adopting a buffer sets size, position and capacity all to its length, 16. This discards the
    // 100 bytes and the position of 50 held before.
    s->SetMemory(outside.data(), outside.size());
    EXPECT_EQ(shapeOf(*s), (Shape{16, 16, 16}));
    EXPECT_EQ(s->GetMemory(), outside.data());
    // Growing copies out of the outside buffer into one of the stream's own.
    s->Write("xy", 2);
    // Eighteen bytes round up to a capacity of 8192. The 'o' from the adopted array is copied into
    // the new buffer.
    EXPECT_EQ(shapeOf(*s), (Shape{18, 18, 8192}));
    EXPECT_NE(s->GetMemory(), outside.data());
    EXPECT_EQ(s->GetMemory()[0], 'o');
    // A second adoption, with a length of 4, replaces the stream's own buffer.
    s->SetMemory(outside.data(), 4);
    EXPECT_EQ(shapeOf(*s), (Shape{4, 4, 4}));
    s.reset(); // must not free the array (the sanitizer build catches it)
    EXPECT_EQ(outside[0], 'o');
}

TEST(GMemoryStream, RefusesToGrowPast32Bits)
{
    GMemoryStream s;
    // The refusal comes as std::bad_alloc rather than a stream exception.
    EXPECT_THROW(s.Reserve(UINT32_MAX), std::bad_alloc);
    s.SetPosition(UINT32_MAX - 1);
    // Writing 3 bytes at UINT32_MAX - 1 would end past 2^32 - 1. The write throws and leaves size
    // and capacity at 0, with the position unchanged.
    EXPECT_THROW(s.Write("abc", 3), std::bad_alloc);
    EXPECT_EQ(shapeOf(s), (Shape{0, UINT32_MAX - 1, 0}));
}

TEST(GBaseMemoryStream, LoadFromFileEndsWithTheByteRuleShape)
{
    struct Case {
        std::size_t length;
        Shape shape;
    };
    const TempFolder dir("tamvik-stream");
    // After a load, the capacity is the next multiple of 8192 strictly above the length. So 8191
    // gives 8192, 8192 gives 16384, and 20000 gives 24576. Even an empty file leaves 8192, unlike
    // the constructor, and the position ends at the length.
    for (const Case& c : {Case{0, {0, 0, 8192}}, Case{1, {1, 1, 8192}}, Case{8191, {8191, 8191, 8192}},
                          Case{8192, {8192, 8192, 16384}}, Case{20000, {20000, 20000, 24576}}}) {
        const auto bytes = pattern(c.length);
        const fs::path path = dir.write("f" + std::to_string(c.length), bytes);
        GMemoryStream s;
        s.LoadFromFile(path);
        EXPECT_EQ(shapeOf(s), c.shape) << c.length;
        EXPECT_EQ(contents(s), bytes) << c.length;
    }
}

TEST(GBaseMemoryStream, LoadFromFileStartsAtThePosition)
{
    const TempFolder dir("tamvik-stream");
    const fs::path path = dir.write("five", Bytes{'1', '2', '3', '4', '5'});

    struct Case {
        const char* held;
        uint32_t position;
        Shape shape;
        const char* after;
    };
    const Case cases[] = {
        {"abcdefghij", 0, {10, 5, 8192}, "12345fghij"}, // overwrites the first bytes, keeps the size
        {"abcdefgh", 6, {11, 11, 8192}, "abcdef12345"}, // crossing the end extends the stream
        {"ab", 2, {7, 7, 8192}, "ab12345"},             // appends after what it holds
    };
    for (const Case& c : cases) {
        GMemoryStream s;
        s.WriteString(c.held);
        // The file's bytes are written from this position, not from the start.
        s.SetPosition(c.position);
        s.LoadFromFile(path);
        EXPECT_EQ(shapeOf(s), c.shape) << c.held;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetMemory()), s.GetSize()), c.after) << c.held;
    }
}

TEST(GBaseMemoryStream, LoadFromFileFailures)
{
    const TempFolder dir("tamvik-stream");
    GMemoryStream s;
    s.WriteString("keep");
    try {
        // A missing file throws EStreamSome. The four bytes held and the shape stay as they were.
        s.LoadFromFile(dir.path() / "missing");
        ADD_FAILURE();
    } catch (const EStreamSome& e) {
        EXPECT_STREQ(e.what(), "load error");
    }
    EXPECT_EQ(shapeOf(s), (Shape{4, 4, 8192}));

    // A folder opens but cannot be read.
    try {
        s.LoadFromFile(dir.path());
        ADD_FAILURE();
    } catch (const EStreamSome& e) {
        EXPECT_STREQ(e.what(), "on end of read file");
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetMemory()), s.GetSize()), "keep");
}

// Records what the process-wide callbacks of the external stream were asked.
struct Callbacks {
    // In doubling mode the allocator grants twice the size asked. Nothing returns a null buffer
    // and size 0, shortBuffer grants one byte less than asked, and silent leaves both
    // out-parameters untouched. live counts the blocks not yet handed back.
    enum class Mode { doubling, nothing, shortBuffer, silent } mode = Mode::doubling;
    std::vector<uint32_t> asked;
    std::vector<uint8_t*> freed;
    int live = 0;
};
// The allocator callbacks are plain functions with no context argument, so they reach the recorder
// through this pointer, which each test's SetUp sets.
Callbacks* callbacks = nullptr;

void allocateExternal(uint8_t** buffer, uint32_t* size)
{
    // On entry, *size is the size the stream asks for.
    callbacks->asked.push_back(*size);
    switch (callbacks->mode) {
    case Callbacks::Mode::doubling:
        *size *= 2;
        break;
    case Callbacks::Mode::nothing:
        *buffer = nullptr;
        *size = 0;
        return;
    case Callbacks::Mode::shortBuffer:
        *size -= 1;
        break;
    case Callbacks::Mode::silent:
        return;
    }
    *buffer = static_cast<uint8_t*>(std::malloc(*size + 1)); // +1 so that a zero size is still a block
    ++callbacks->live;
}

void freeExternal(uint8_t* buffer)
{
    // Every handed-back pointer is recorded, null included, but only non-null ones are freed.
    callbacks->freed.push_back(buffer);
    if (buffer) {
        std::free(buffer);
        --callbacks->live;
    }
}

class GExternalAllocateStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        callbacks = &record_;
        GExternalAllocateStream::SetAllocator(allocateExternal);
        GExternalAllocateStream::SetDeallocator(freeExternal);
    }
    void TearDown() override
    {
        // Resetting the callbacks to null leaves later tests without an allocator. A live count of
        // 0 means every granted block came back.
        GExternalAllocateStream::SetAllocator(nullptr);
        GExternalAllocateStream::SetDeallocator(nullptr);
        EXPECT_EQ(record_.live, 0);
        callbacks = nullptr;
    }
    Callbacks record_;
};

TEST_F(GExternalAllocateStreamTest, TakesWhatTheAllocatorGrantsAndHandsBackTheOld)
{
    {
        GExternalAllocateStream s;
        s.WriteString("0123456789");
        // Ten bytes ask for 10 and are granted 20. Fifteen more need 25, so the stream asks for
        // exactly 25 (no rounding) and is granted 50.
        EXPECT_EQ(shapeOf(s), (Shape{10, 10, 20}));
        uint8_t* first = s.GetMemory();
        const auto more = pattern(15);
        s.Write(more.data(), 15);
        EXPECT_EQ(shapeOf(s), (Shape{25, 25, 50}));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetMemory()), 10), "0123456789");
        EXPECT_EQ(record_.asked, (std::vector<uint32_t>{10, 25}));
        // The first growth hands back the null buffer it replaced, the second the first buffer.
        EXPECT_EQ(record_.freed, (std::vector<uint8_t*>{nullptr, first}));
    }
    EXPECT_EQ(record_.freed.size(), 3u); // the destructor hands back the last buffer
}

TEST_F(GExternalAllocateStreamTest, DestructorHandsBackEvenANullBuffer)
{
    {
        GExternalAllocateStream s;
    }
    EXPECT_EQ(record_.freed, (std::vector<uint8_t*>{nullptr}));
}

TEST_F(GExternalAllocateStreamTest, RefusalLeavesTheStreamAsItWas)
{
    for (const auto mode :
         {Callbacks::Mode::nothing, Callbacks::Mode::shortBuffer, Callbacks::Mode::silent}) {
        GExternalAllocateStream s;
        // Doubling is used for "abc" so that the stream starts with capacity 6. Each refusal mode
        // then faces a write that needs 13 bytes.
        record_.mode = Callbacks::Mode::doubling;
        s.WriteString("abc");
        uint8_t* before = s.GetMemory();
        record_.mode = mode;
        try {
            s.Write("0123456789", 10);
            ADD_FAILURE();
        } catch (const EStreamNoMemory& e) {
            EXPECT_STREQ(e.what(), "memory not allocated");
        }
        EXPECT_EQ(shapeOf(s), (Shape{3, 3, 6}));
        EXPECT_EQ(s.GetMemory(), before);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetMemory()), 3), "abc");
    }
}

TEST_F(GExternalAllocateStreamTest, LoadsAFileThroughTheAllocator)
{
    const TempFolder dir("tamvik-stream");
    const auto bytes = pattern(5000);
    GExternalAllocateStream s;
    // The 5000 bytes come in through the allocator, and the position ends after them.
    s.LoadFromFile(dir.write("image", bytes));
    EXPECT_EQ(contents(s), bytes);
    EXPECT_EQ(s.GetPosition(), 5000u);
}

TEST(GExternalAllocateStream, WithoutAllocatorTheFirstGrowthFails)
{
    GExternalAllocateStream s;
    // This test has no fixture, so no allocator is set and the first growth throws std::bad_alloc.
    // The empty string that follows needs no growth, so it must not throw.
    EXPECT_THROW(s.WriteString("a"), std::bad_alloc);
    EXPECT_EQ(shapeOf(s), (Shape{0, 0, 0}));
    s.WriteString(""); // nothing to hold: no growth
}

} // namespace
