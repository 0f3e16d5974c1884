// Get and Put against tftpd-hpa, a TFTP server none of us wrote, started by the test on 127.0.0.1.
//
// Our requests name the mode "netascii" but pass the data unconverted; a real server does convert
// line ends in that mode, so the data here hold no 0x0A or 0x0D bytes.
#include <gtest/gtest.h>

#include "GException.h"
#include "GIdTFTPClient.h"
#include "GMemoryStream.h"
#include "support/Packets.h"
#include "support/Streams.h"
#include "support/Tftpd.h"
#include "support/netns.h"

#include <string>
#include <vector>

using namespace tamvik::test;

namespace {

GIdTFTPClient& pointAt(GIdTFTPClient& client, const Tftpd& server, uint32_t blockSize)
{
    client.SetHost("127.0.0.1");
    client.SetPort(server.port());
    client.SetBlockSize(blockSize);
    return client;
}

} // namespace

TEST(TftpInterop, GetAndPutEverySizeAtEveryBlockSize)
{
    TAMVIK_REQUIRE_NETNS();
    Tftpd server(6969);
    ASSERT_TRUE(server.running());
    const size_t sizes[] = {0, 1, 1449, 1450, 1451, 2 * 1450, 1024 * 1024};
    for (uint32_t blockSize : {512u, 1450u, 2904u}) {
        for (size_t size : sizes) {
            SCOPED_TRACE("block size " + std::to_string(blockSize) + ", " + std::to_string(size) + " bytes");
            const Bytes file = patternBytes(size, static_cast<uint32_t>(size + blockSize));
            const std::string name = "f" + std::to_string(blockSize) + "_" + std::to_string(size);

            GIdTFTPClient client;
            GMemoryStream source;
            fillForPut(source, file);
            pointAt(client, server, blockSize).Put(source, name);
            EXPECT_EQ(client.GetBlockSize(), blockSize);
            EXPECT_EQ(server.readFile(name), file);

            server.writeFile(name + ".get", file);
            GMemoryStream destination;
            pointAt(client, server, blockSize).Get(name + ".get", destination);
            EXPECT_EQ(client.GetBlockSize(), blockSize);
            EXPECT_EQ(contents(destination), file);
        }
    }
}

TEST(TftpInterop, ServerCappingTheBlockSizeHoldsForBothTransfers)
{
    TAMVIK_REQUIRE_NETNS();
    Tftpd server(6970, {"-B", "1024"});
    ASSERT_TRUE(server.running());
    const Bytes file = patternBytes(5000, 7);
    GIdTFTPClient client;
    GMemoryStream source;
    fillForPut(source, file);
    pointAt(client, server, 1450).Put(source, "capped");
    EXPECT_EQ(client.GetBlockSize(), 1024u);
    EXPECT_EQ(server.readFile("capped"), file);

    GMemoryStream destination;
    pointAt(client, server, 2904).Get("capped", destination);
    EXPECT_EQ(client.GetBlockSize(), 1024u);
    EXPECT_EQ(contents(destination), file);
}

TEST(TftpInterop, GetFromServerIgnoringTheBlockSizeOptionFails)
{
    TAMVIK_REQUIRE_NETNS();
    // The server answers the request with DATA 1 instead of an option acknowledgement and sends it
    // again every 100 ms; the client discards three of them.
    Tftpd server(6971, {"-r", "blksize", "-T", "100000"});
    ASSERT_TRUE(server.running());
    server.writeFile("small", patternBytes(100, 3));
    GIdTFTPClient client;
    GMemoryStream destination;
    try {
        pointAt(client, server, 1450).Get("small", destination);
        ADD_FAILURE() << "the Get should fail";
    } catch (const GIdTFTPException& e) {
        EXPECT_STREQ(e.what(), "[GIdTFTPClient] GetConnectIteration() connection limit is up");
    }
    EXPECT_EQ(destination.GetSize(), 0u);
}

TEST(TftpInterop, PutToServerIgnoringTheBlockSizeOptionDoesNotReportSuccess)
{
    TAMVIK_REQUIRE_NETNS();
    // The server acknowledges the request with ACK 0, so the client keeps its 1450-byte blocks; the
    // server takes the first one as a short last block and ends. The Put must fail, not succeed.
    Tftpd server(6972, {"-r", "blksize"});
    ASSERT_TRUE(server.running());
    const Bytes file = patternBytes(3000, 9);
    GIdTFTPClient client;
    GMemoryStream source;
    fillForPut(source, file);
    EXPECT_THROW(pointAt(client, server, 1450).Put(source, "ignored"), GIdException);
    EXPECT_EQ(client.GetBlockSize(), 1450u);
}
