// Exception family: message cut, constructor argument order, copies and which handler catches what.
#include "GException.h"
#include "GUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

namespace {

// Each case pairs a text length with the count of characters that what() gives back. Texts up to
// 254 come back whole, and longer ones keep their first 254, so 255 gives 254 and 5000 also gives
// 254. The single-text constructor leaves both code and flag at 0.
TEST(GException, MessageIsCutAfter254Characters)
{
    struct Case {
        std::size_t length;
        std::size_t stored;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{253, 253}, Case{254, 254}, Case{255, 254},
                         Case{300, 254}, Case{5000, 254}}) {
        std::string text;
        // The text cycles through 'a'..'z', so a cut at the wrong place shows up as a wrong letter
        // and not only as a wrong length. For example, index 254 would be 'u' (254 % 26 = 20).
        for (std::size_t i = 0; i < c.length; ++i)
            text += static_cast<char>('a' + i % 26);
        const GException e(text);
        EXPECT_EQ(std::string(e.what()), text.substr(0, c.stored)) << c.length;
        EXPECT_EQ(e.code(), 0);
        EXPECT_EQ(e.flag(), 0);
    }
}

TEST(GException, ConstructorsKeepCodeFlagAndText)
{
    // The root kind takes (code, flag), which leaves the text empty, or (code, text, flag).
    const GException empty(10054, 1);
    EXPECT_STREQ(empty.what(), "");
    EXPECT_EQ(empty.code(), 10054);
    EXPECT_EQ(empty.flag(), 1);

    const GException full(-7, "full", 1);
    EXPECT_STREQ(full.what(), "full");
    EXPECT_EQ(full.code(), -7);
    EXPECT_EQ(full.flag(), 1);

    // The socket kind takes its text first.
    const GIdException socket("x", 10060, 0);
    EXPECT_STREQ(socket.what(), "x");
    EXPECT_EQ(socket.code(), 10060);
    EXPECT_EQ(socket.flag(), 0);
}

// Each kind is built inside a std::function, so a lambda can set errno just before construction.
// The broadcast and closed-gracefully kinds take their code from errno at that moment and carry
// flag 0. Every other kind has code 0 and flag 1.
TEST(GException, KindsCarryTheirFixedCodesFlagsAndTexts)
{
    struct Case {
        const char* name;
        std::function<GException()> make;
        const char* message;
        int32_t code;
        uint8_t flag;
    };
    const Case cases[] = {
        {"timeout", [] { return GIdETimeout("wait"); }, "wait", 0, 1},
        {"broadcast",
         [] {
             errno = EACCES;
             return GIdEBroadcast("broadcast failed");
         },
         "broadcast failed", EACCES, 0},
        {"address", [] { return GIdEAddress(); }, "[GIdBase] bad address", 0, 1},
        {"closed",
         [] {
             errno = ECONNRESET;
             return GIdEClosedGracefully();
         },
         "[GIdBase] closed gracefully", ECONNRESET, 0},
        {"tftp", [] { return GIdTFTPException("tftp"); }, "tftp", 0, 1},
        {"no all packets", [] { return GIdTFTPNoAllPacketsException("some"); }, "some", 0, 1},
        {"no memory", [] { return EStreamNoMemory("memory not allocated"); }, "memory not allocated", 0, 1},
        {"some", [] { return EStreamSome("load error"); }, "load error", 0, 1},
    };
    for (const Case& c : cases) {
        // The copy goes into a GException, so only the root part is kept. The checks show that
        // text, code and flag survive that cut.
        const GException e = c.make();
        EXPECT_STREQ(e.what(), c.message) << c.name;
        EXPECT_EQ(e.code(), c.code) << c.name;
        EXPECT_EQ(e.flag(), c.flag) << c.name;
    }
}

// Which of the three family handlers catches each kind.
TEST(GException, HandlersCatchTheirSubtrees)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
        bool socketHandler;
        bool streamHandler;
    };
    const Case cases[] = {
        {"plain", [] { throw GException("p"); }, false, false},
        {"socket", [] { throw GIdException("s", 1, 0); }, true, false},
        {"timeout", [] { throw GIdETimeout("t"); }, true, false},
        {"broadcast", [] { throw GIdEBroadcast("b"); }, true, false},
        {"address", [] { throw GIdEAddress(); }, true, false},
        {"closed", [] { throw GIdEClosedGracefully(); }, true, false},
        {"tftp", [] { throw GIdTFTPException("f"); }, true, false},
        {"no all packets", [] { throw GIdTFTPNoAllPacketsException("n"); }, true, false},
        {"no memory", [] { throw EStreamNoMemory("m"); }, false, true},
        {"some", [] { throw EStreamSome("l"); }, false, true},
    };
    // The three nested handlers run from the socket subtree (innermost), through the stream
    // subtree, to the root (outermost). Each inner handler records the catch and rethrows, so the
    // root handler sees every kind. byRoot being true for each case shows that both subtrees
    // derive from GException, and the flags show that the TFTP kinds fall under GIdException.
    for (const Case& c : cases) {
        bool bySocket = false, byStream = false, byRoot = false;
        try {
            try {
                try {
                    c.raise();
                } catch (const GIdException&) {
                    bySocket = true;
                    throw;
                }
            } catch (const EStreamException&) {
                byStream = true;
                throw;
            }
        } catch (const GException&) {
            byRoot = true;
        }
        EXPECT_EQ(bySocket, c.socketHandler) << c.name;
        EXPECT_EQ(byStream, c.streamHandler) << c.name;
        EXPECT_TRUE(byRoot) << c.name;
    }
}

TEST(GException, CopyCaughtAsRootKeepsEverything)
{
    // Starting from zero code and flag means that every value read afterwards must come from the
    // assignment.
    GException copy(0, 0);
    try {
        throw GIdTFTPNoAllPacketsException("some packets are absent");
    } catch (const GException& e) {
        // A derived object is assigned through a reference to the root type. Text, code and flag
        // must all carry over.
        copy = e;
    }
    EXPECT_STREQ(copy.what(), "some packets are absent");
    EXPECT_EQ(copy.code(), 0);
    EXPECT_EQ(copy.flag(), 1);

    // Copy construction of the socket kind keeps its text and code.
    const GIdException original("x", 10060, 0);
    const GIdException copied(original); // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_STREQ(copied.what(), "x");
    EXPECT_EQ(copied.code(), 10060);
}

TEST(GException, ComposedMessageIsCutLikeAnyOther)
{
    // The inner part alone already fills the 254-character limit, so the composed text is cut
    // inside it. The result is the prefix plus the first characters of inner.
    const std::string inner(254, 'i');
    const GIdException wrapped(
        formatText("[GIdUDPClient] ReceiveBuffer(%s) socket reset, %s", "127.0.0.1:69", inner.c_str()), 0, 0);
    const std::string full = "[GIdUDPClient] ReceiveBuffer(127.0.0.1:69) socket reset, " + inner;
    EXPECT_EQ(std::string(wrapped.what()), full.substr(0, 254));
}

// The handler for the family root must not catch this kind. The outer std::exception handler does
// catch it, and it still carries its text.
TEST(GException, AccessViolationStandsOutsideTheFamily)
{
    bool byRoot = false;
    try {
        try {
            throw EAccessViolation("IP");
        } catch (const GException&) {
            byRoot = true;
        }
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "IP");
    }
    EXPECT_FALSE(byRoot);
}

} // namespace
