// A camera client with its link state opened up for tests, and the stream callbacks it needs.
#pragma once

#include <cstdint>
#include <vector>

#include "GIdTFTPClientUse.h"
#include "KestroClient.h"
#include "support/Waits.h"

namespace tamvik::test {

// Installs plain heap callbacks for GExternalAllocateStream for the lifetime of the object.
class StreamCallbacks {
public:
    StreamCallbacks();
    ~StreamCallbacks();
    StreamCallbacks(const StreamCallbacks&) = delete;
    StreamCallbacks& operator=(const StreamCallbacks&) = delete;
};

// Local UDP port of a socket object.
std::uint16_t localPort(const GIdComponent& socket);

// Its pool clients and its transfers wait kAnswerDue for an answer, in place of the half second a
// camera is given: its peers in the tests answer at once, but from threads that a busy machine may run
// late. A test whose subject is a time-out sets the client's own.
class LinkTestClient : public KestroClient {
public:
    explicit LinkTestClient(std::int32_t id) : KestroClient(id)
    {
        SetTimeout(kAnswerDueMs);
        SetTransferTimeout(kAnswerDueMs);
    }
    using KestroClientBase::blockSize;
    using KestroClientBase::oldProtocol;
    using KestroClientBase::page;
    using KestroClientBase::ParameterRegister;
    using KestroClientBase::pool;
    using KestroClientBase::RequireParameterRegisters;
    using KestroClientBase::sensorIndex;
    using KestroClientInherit1::blackWhiteHeight;
    using KestroClientInherit1::blackWhiteLeft;
    using KestroClientInherit1::blackWhiteTop;
    using KestroClientInherit1::blackWhiteWidth;
    using KestroClientInherit1::camera;
    using KestroClientInherit1::lighting;
    using KestroClientInherit1::lightingFix;
    using KestroClientInherit1::mdBuffer;
    using KestroClientInherit1::mdExtMode;
    using KestroClientInherit1::msResolution;
    using KestroClientInherit1::quality;
    using KestroClientInherit1::registerText;
    using KestroClientInherit1::requestHeight;
    using KestroClientInherit1::requestWidth;
    using KestroClientInherit1::resolution;
    using KestroClientInherit1::sensorHeight;
    using KestroClientInherit1::sensorLeft;
    using KestroClientInherit1::sensorTop;
    using KestroClientInherit1::sensorWidth;
    using KestroClientInherit1::shortExposures;

    // Points every pool client at another port than 69 (for peers on ephemeral ports).
    void SetPoolPort(std::uint16_t port)
    {
        for (unsigned i = 0; i < pool->Count(); ++i)
            pool->At(i).SetPort(port);
    }

    // Receive time-out of the running pool client right after each work hook, in milliseconds.
    std::vector<std::uint32_t> workTimeouts;
    void OnWork(std::uint8_t direction, std::uint32_t block, std::uint32_t bytes) override
    {
        KestroClient::OnWork(direction, block, bytes);
        workTimeouts.push_back(pool->Current().GetReceiveTimeout().GetMilliseconds());
    }
};

} // namespace tamvik::test
