// Small utilities: number texts, replacement, rounding, range test, dotted quads.
#include "GException.h"
#include "GUtil.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Each case gives an unsigned value, a base and the lowercase text expected; the cases with bases
// 2 and 0 expect decimal text, and the all-ones value gives ten decimal digits or eleven octal
// ones.
TEST(GUtil, NumberTexts)
{
    struct Case {
        uint32_t value;
        int base;
        const char* text;
    };
    for (const Case& c :
         {Case{255, 16, "ff"}, Case{8, 8, "10"}, Case{0, 10, "0"}, Case{2904, 10, "2904"}, Case{5, 2, "5"},
          Case{5, 0, "5"}, Case{static_cast<uint32_t>(-1), 10, "4294967295"},
          Case{0xDEADBEEF, 16, "deadbeef"}, Case{static_cast<uint32_t>(-1), 8, "37777777777"}})
        EXPECT_EQ(IntToString(c.value, c.base), c.text) << c.value << " base " << c.base;

    EXPECT_EQ(ByteToString(200, 10), "200");
    EXPECT_EQ(ByteToString(static_cast<uint8_t>(-1), 16), "ff");
    // 9 in base 8 is one eight plus one, which gives "11".
    EXPECT_EQ(ByteToString(9, 8), "11");

    EXPECT_EQ(IntToDecString(-1), "-1");
    // INT32_MIN has no positive int32 counterpart, yet it must come out whole.
    EXPECT_EQ(IntToDecString(INT32_MIN), "-2147483648");
    EXPECT_EQ(IntToDecString(5), "5");
}

TEST(GUtil, ReplaceChar)
{
    EXPECT_EQ(ReplaceChar("", 'a', 'b'), "");
    EXPECT_EQ(ReplaceChar("xyz", 'a', 'b'), "xyz");
    const std::string text = "a/b/c/";
    EXPECT_EQ(ReplaceChar(text, '/', '\\'), "a\\b\\c\\");
    // ReplaceChar returns a new string and leaves its argument as it was.
    EXPECT_EQ(text, "a/b/c/");
    // The three-byte constructor keeps the embedded NUL, so this checks that the whole length is
    // processed, not just the text up to the first NUL.
    EXPECT_EQ(ReplaceChar(std::string("a\0a", 3), 'a', '\0'), std::string(3, '\0'));
}

TEST(GUtil, RoundToNearestMultiple)
{
    struct Case {
        int32_t a, b, result;
    };
    // Positive values go to the nearer multiple, and a value half way goes up: 2 by 4 gives 4, and
    // 6 by 4 gives 8. 1289 is 80 * 16 + 9, past half of 16, so it goes up to 1296. INT32_MAX by 2
    // is half way and goes up to 2^31, which wraps to INT32_MIN.
    for (const Case& c : {Case{8, 8, 8}, Case{3, 1, 3}, Case{2, 4, 4}, Case{1, 4, 0}, Case{5, 4, 4},
                          Case{6, 4, 8}, Case{7, 5, 5}, Case{8, 5, 10}, Case{0, 7, 0}, Case{-7, 4, -4},
                          Case{-2, 4, 0}, Case{-8, 4, -8}, Case{1280, 16, 1280}, Case{1289, 16, 1296},
                          // Divisors the callers never pass give the value back rather than failing.
                          Case{9, 0, 9}, Case{9, -4, 9}, Case{INT32_MIN, 0, INT32_MIN},
                          // Past the 32-bit range the result wraps, without undefined arithmetic.
                          Case{INT32_MAX, 2, INT32_MIN}, Case{INT32_MIN, 3, INT32_MIN + 2}})
        EXPECT_EQ(RoundToNearestMultiple(c.a, c.b), c.result) << c.a << " to " << c.b;
}

TEST(GUtil, InRangeTakesBoundsFirst)
{
    // The first two arguments are the inclusive bounds and the third is the value tested; reversed
    // bounds hold no value.
    EXPECT_TRUE(InRange(1, 15, 15));
    EXPECT_TRUE(InRange(1, 15, 1));
    EXPECT_FALSE(InRange(1, 15, 0));
    EXPECT_FALSE(InRange(1, 15, 16));
    EXPECT_FALSE(InRange(5, 1, 3));
    EXPECT_TRUE(InRange(INT32_MIN, INT32_MAX, 0));
    EXPECT_TRUE(InRange(-3, -3, -3));
}

TEST(GUtil, FormatTextHasNoLengthLimit)
{
    const std::string inner(1000, 'q');
    // A 1000-character argument checks that the result is not cut to a fixed buffer.
    EXPECT_EQ(formatText("<%s>%d", inner.c_str(), 7), "<" + inner + ">7");
    EXPECT_EQ(formatText("%s", ""), "");
}

TEST(GIpQuad, Parse)
{
    struct Case {
        const char* text;
        bool ok;
        int32_t e1 = 0, e2 = 0, e3 = 0, e4 = 0; // elements after a successful parse
    };
    // Parts are signed 32-bit integers with an optional sign and no check against 0 to 255. A
    // leading space, a second sign, trailing characters, an empty part, or a value such as
    // 4294967296 past the int32 range makes the parse fail.
    const Case cases[] = {
        {"192.168.1.10", true, 192, 168, 1, 10},
        {"10.0.0.1", true, 10, 0, 0, 1},
        {"300.1.1.1", true, 300, 1, 1, 1},
        {"-1.2.3.4", true, -1, 2, 3, 4},
        {"+1.2.3.4", true, 1, 2, 3, 4},
        {"1.2.3", false},
        {"1.2.3.", false},
        {"1.2.3.4.5", false}, // the fourth part is the whole rest: 4.5
        {"1..3.4", false},
        {"a.b.c.d", false},
        {"", false},
        {"letters", false},
        {"1.2.3.4x", false},
        {"4294967296.1.1.1", false},
        {"2147483647.1.1.-2147483648", true, INT32_MAX, 1, 1, INT32_MIN},
        {" 1.2.3.4", false},
        {"+-1.2.3.4", false},
    };
    for (const Case& c : cases) {
        GIpQuad quad;
        EXPECT_EQ(quad.Parse(c.text), c.ok) << c.text;
        const GIpQuad built(c.text);
        if (c.ok) {
            EXPECT_EQ(quad[1], c.e1) << c.text;
            EXPECT_EQ(quad[2], c.e2) << c.text;
            EXPECT_EQ(quad[3], c.e3) << c.text;
            EXPECT_EQ(quad[4], c.e4) << c.text;
            EXPECT_EQ(built, quad) << c.text;
        } else {
            EXPECT_EQ(built, GIpQuad()) << c.text; // a failed text constructor clears all four
        }
    }
}

TEST(GIpQuad, IndexOutsideOneToFourRaisesAccessViolation)
{
    GIpQuad quad("10.0.0.1");
    const GIpQuad& constant = quad;
    // Both operator[] forms accept only 1 to 4; UINT_MAX checks that a large index is not wrapped
    // round to a valid one.
    for (unsigned n : {0u, 5u, 100u, UINT_MAX}) {
        try {
            (void)quad[n];
            ADD_FAILURE() << n;
        } catch (const EAccessViolation& e) {
            EXPECT_STREQ(e.what(), "IP");
        }
        EXPECT_THROW((void)constant[n], EAccessViolation) << n;
    }
    // The non-const operator[] returns a reference into the quad.
    quad[2] = 77;
    EXPECT_EQ(constant[2], 77);
}

TEST(GIpQuad, CopyAssignAndClear)
{
    GIpQuad a("1.2.3.4");
    GIpQuad b;
    b = a;
    EXPECT_EQ(b[4], 4);
    GIpQuad& self = a;
    // Self-assignment leaves the elements as they were.
    a = self;
    EXPECT_EQ(a[1], 1);
    a.Clear();
    EXPECT_EQ(a, GIpQuad());
    // b keeps its copy after a is cleared, so the two share no elements.
    EXPECT_EQ(b[1], 1);
}

} // namespace
