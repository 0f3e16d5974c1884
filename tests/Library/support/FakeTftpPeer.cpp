// A scripted TFTP peer on loopback for the client's tests.
#include "FakeTftpPeer.h"

#include <gtest/gtest.h>

namespace tamvik::test {

FakeTftpPeer::FakeTftpPeer() = default;

FakeTftpPeer::~FakeTftpPeer()
{
    // Joins the script thread before the sockets go away, because destroying a std::thread that is
    // still joinable ends the program.
    join();
}

void FakeTftpPeer::run(std::function<void(FakeTftpPeer&)> script)
{
    // The script gets this peer by reference, so the peer must outlive the thread; join() or the
    // destructor waits for it.
    thread_ = std::thread([this, script = std::move(script)] { script(*this); });
}

void FakeTftpPeer::join()
{
    if (thread_.joinable())
        thread_.join();
}

Bytes FakeTftpPeer::takeRequest()
{
    auto request = listen.receive();
    EXPECT_TRUE(request) << "no request came";
    // Every reply method sends to clientPort, so a script takes the request before it replies;
    // with no request the port stays 0.
    clientPort = request ? request->port : 0;
    return request ? request->bytes : Bytes{};
}

Bytes FakeTftpPeer::take(int timeoutMs)
{
    auto datagram = transfer.receive(std::chrono::milliseconds(timeoutMs));
    // A timeout gives empty bytes, which a script can tell apart from any datagram it expects.
    return datagram ? datagram->bytes : Bytes{};
}

} // namespace tamvik::test
