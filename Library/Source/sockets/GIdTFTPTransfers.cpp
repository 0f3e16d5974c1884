// TFTP transfers: Get and Put, their connect phases and their lock-step loops.
//
// Neither transfer resends its request. A Get sends its last acknowledgement again after each of up
// to maxTimeouts consecutive receive time-outs; a Put sends a block again after a failed receive or a
// wrong acknowledgement and gives up after 3 failed receives or 4 wrong acknowledgements in a row; a
// repeated acknowledgement of the block before is neither (see ReceiveDataAnswer).
// Retrying a whole transfer is the caller's business.
#include "GIdTFTPClient.h"

#include "GException.h"
#include "GIdLocalPorts.h"
#include "GUtil.h"

#include <chrono>
#include <limits>
#include <string>

namespace {

std::string withCode(const char* text, uint32_t code)
{
    return text + IntToString(code, 10);
}

std::string withOpcode(const char* text, uint8_t opcode)
{
    return text + IntToDecString(static_cast<int8_t>(opcode));
}

} // namespace

void GIdTFTPClient::Get(std::string_view name, GStream& destination)
{
    Transfer(kGet, destination, name);
}

void GIdTFTPClient::Put(GStream& source, std::string_view name)
{
    Transfer(kPut, source, name);
}

void GIdTFTPClient::Transfer(uint8_t direction, GStream& stream, std::string_view name)
{
    // However the transfer ends, its port's hold against the camera runs from its end: the camera
    // may resend to it for a while after the last packet it had from us.
    struct PortHold {
        GIdTFTPClient& client;
        ~PortHold()
        {
            if (client.transferPort != 0)
                client.portSource->Ended(client.transferPort, client.transferCamera);
            client.transferPort = 0;
        }
    } portHold{*this};
    streamStart = stream.GetPosition();
    try {
        blockCounts.clear();
        DoTransferBegin(direction);
        if (direction == kGet)
            GetReal(name, stream);
        else
            PutReal(stream, name);
    } catch (const GIdException&) {
        DoTransferEnd(direction);
        throw;
    }
    DoTransferEnd(direction);
}

void GIdTFTPClient::TakeTransferPort()
{
    const uint32_t camera = GetIp();
    uint16_t port = portSource->Take(camera);
    for (int round = 0;; ++round) {
        // The ports of the list in turn, passing over those that other sockets hold.
        for (std::size_t refused = 0; port != 0;) {
            int error = 0;
            try {
                error = Renew(port);
            } catch (const GIdException&) {
                portSource->Refused(port, camera);
                throw;
            }
            if (error == 0) {
                transferPort = port;
                transferCamera = camera;
                return;
            }
            portSource->Refused(port, camera);
            if (error != platform::sock::errorAddressInUse() || ++refused == portSource->Size())
                break;
            port = portSource->TakeAnother(camera);
        }
        // No port of the list could be bound: the kernel's choice, unless it is one held against the
        // camera. The list is mostly the kernel's own range, so once the ports free for the camera
        // are taken by other sockets, the kernel's choice is a held one: the camera's ports are tried
        // again once its first hold has ended.
        if (Renew(0) != 0)
            ThrowSocketError("[GIdDatagram] CreateSock() failed");
        port = platform::sock::localPort(sock);
        if (portSource->Claim(port, camera)) {
            transferPort = port;
            transferCamera = camera;
            return;
        }
        Reset();
        if (round == kPortRounds)
            ThrowError("[GIdDatagram] CreateSock() failed", platform::sock::errorAddressInUse());
        portSource->AwaitFirstEnd(camera);
        port = portSource->TakeAnother(camera);
    }
}

void GIdTFTPClient::SendRequest(uint8_t opcode, std::string_view name)
{
    TakeTransferPort();
    WriteRequest(opcode, name);
    GIdUDPClient::SendBuffer(packetBuffer->GetMemory(), static_cast<int32_t>(packetBuffer->GetSize()));
}

void GIdTFTPClient::GetConnect(std::string_view name)
{
    SendRequest(kRRQ, name);
    GetConnectIteration(1);
}

bool GIdTFTPClient::ReceiveReply(GIdAddress& sender)
{
    ReceivePacket(sender);
    if (sender.GetIp() != GetIp())
        return false;
    ParseHeader();
    return true;
}

void GIdTFTPClient::GetConnectIteration(uint32_t n)
{
    for (;; ++n) {
        if (!packetBuffer)
            throw GIdTFTPException("[GIdTFTPClient] GetConnectIteration() buffer empty");
        packetBuffer->Clear();
        if (n > maxConnectIterations)
            throw GIdTFTPException("[GIdTFTPClient] GetConnectIteration() connection limit is up");
        GIdAddress sender;
        if (!ReceiveReply(sender))
            continue;
        switch (lastOpcode) {
        case kDATA:
            // A server that answers with data instead of the option acknowledgement is not served.
            continue;
        case kERROR:
            throw GIdTFTPException(withCode("Error From Destination On GetConnect, code: ",
                                            static_cast<uint32_t>(ReadErrorCode())));
        case kOACK:
            ParseOptionAck();
            Connect(sender);
            SendAck(0);
            return;
        default:
            throw GIdTFTPException(
                withOpcode("Destination host send unknown command on GetConnect, Command: ", lastOpcode));
        }
    }
}

void GIdTFTPClient::GetReal(std::string_view name, GStream& destination)
{
    GetConnect(name);
    DoConnected(kGet);
    uint32_t cycles = 0;
    uint32_t timeouts = 0;
    bool last = false;
    while (!last && cycles < maxCycles) {
        ++cycles;
        try {
            ReceivePacket();
            timeouts = 0;
            ParseHeader();
            switch (lastOpcode) {
            case kDATA:
                last = ReceiveData(destination);
                break;
            case kOACK:
                // A repeated option acknowledgement may name a new block size, which then holds.
                ParseOptionAck();
                SendAck(0);
                break;
            case kERROR:
                throw GIdTFTPException(withCode("Error From Destination On GetReal, code: ",
                                                static_cast<uint32_t>(ReadErrorCode())));
            default:
                throw GIdTFTPException(withOpcode("Opcode is bad on GetReal, code: ", lastOpcode));
            }
        } catch (const GIdETimeout&) {
            if (++timeouts > maxTimeouts)
                throw;
            try {
                SendAck(lastAckBlock);
            } catch (const GIdException&) {
                // The next receive tells whether the server is still there.
            }
        }
    }
    if (!last)
        throw GIdTFTPException("cycles out of range");
    if (!AllPacketsReceived())
        throw GIdTFTPNoAllPacketsException("some packets are absent");
}

bool GIdTFTPClient::ReceiveData(GStream& destination)
{
    const uint32_t block = ReadBlockNumber();
    const uint32_t size = packetBuffer->GetSize();
    const bool last = size < uint64_t{blockSize} + 4;

    // Block numbers start at 1, and no Get can hold more than maxCycles blocks, each at most what
    // the packet buffer can receive: a block whose place lies beyond that is refused before it is
    // acknowledged or stored, so a peer's number never sizes the destination.
    if (block == 0)
        throw GIdTFTPException("[GIdTFTPClient] ReceiveData() bad block number: 0");
    const uint64_t payload = size - packetBuffer->GetPosition();
    const uint64_t largestFull = packetBuffer->GetCapacity() - 4;
    if (block > maxCycles || (block > 1 && blockSize > largestFull) ||
        BlockOffset(block) + payload > std::numeric_limits<uint32_t>::max())
        throw GIdTFTPException(
            withCode("[GIdTFTPClient] ReceiveData() block beyond what the transfer can hold: ", block));

    DoPacket(block, size);
    SendAck(block);
    StoreData(block, destination);
    uint8_t& count = blockCounts[block];
    if (++count > 8)
        throw GIdTFTPException(withCode("Error many same packets, packet: ", block));
    DoWork(kGet, block, size - 4);
    return last;
}

bool GIdTFTPClient::AllPacketsReceived() const
{
    if (blockCounts.empty())
        return false;
    uint32_t expected = 1;
    for (const auto& entry : blockCounts) {
        if (entry.first != expected)
            return false;
        ++expected;
    }
    return true;
}

void GIdTFTPClient::PutConnect(std::string_view name)
{
    SendRequest(kWRQ, name);
    PutConnectIteration(1);
}

void GIdTFTPClient::PutConnectIteration(uint32_t n)
{
    for (;; ++n) {
        if (n > maxConnectIterations)
            throw GIdTFTPException("Put: connection limit is up");
        GIdAddress sender;
        bool fromPeer = false;
        try {
            fromPeer = ReceiveReply(sender);
        } catch (const GIdETimeout& e) {
            throw GIdETimeout(formatText("[GIdTFTPClient] PutConnectIteration() timeout, %s", e.what()));
        }
        if (!fromPeer)
            continue;
        switch (lastOpcode) {
        case kDATA:
            continue;
        case kACK:
            // The server took the request without options: the block size stays as asked.
            Connect(sender);
            return;
        case kOACK:
            // No acknowledgement: the first DATA packet answers the option acknowledgement.
            ParseOptionAck();
            Connect(sender);
            return;
        case kERROR:
            throw GIdTFTPException(withCode("Error From Destination On PutConnect, code: ",
                                            static_cast<uint32_t>(ReadErrorCode())));
        default:
            throw GIdTFTPException(
                withOpcode("Destination host send unknown command on PutConnect, Command: ", lastOpcode));
        }
    }
}

bool GIdTFTPClient::ReceiveDataAnswer(uint32_t block)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(receiveTimeout.GetMilliseconds());
    GIdTimeout wait = receiveTimeout;
    const uint32_t previous = (block - 1) & 0xFFFFu;
    for (;;) {
        try {
            ReceivePacket(wait);
        } catch (const GIdException&) {
            return false;
        }
        ParseHeader();
        const uint8_t* bytes = packetBuffer->GetMemory();
        const bool repeat = lastOpcode == kACK && packetBuffer->GetSize() >= 4 &&
                            static_cast<uint32_t>(bytes[2]) * 256u + bytes[3] == previous;
        if (!repeat)
            return true;
        // Once the time-out has run out the wait ends as a failed receive, however many repeats are
        // still queued: a peer that repeats faster than they are read would hold it open otherwise.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        wait.SetMilliseconds(static_cast<uint32_t>(left));
    }
}

void GIdTFTPClient::PutReal(GStream& source, std::string_view name)
{
    PutConnect(name);
    DoConnected(kPut);
    uint32_t block = 1;
    uint32_t timeouts = 0;
    uint32_t wrongAcks = 0;
    uint32_t restarts = 0;
    uint32_t lastSize = blockSize;
    bool done = false;
    while (!done && lastSize == blockSize && timeouts < 3 && wrongAcks < 4) {
        lastSize = SendData(block, source);
        if (!ReceiveDataAnswer(block)) {
            ++timeouts;
            continue;
        }
        switch (lastOpcode) {
        case kACK:
            if (ReadBlockNumber() == block) {
                timeouts = 0;
                wrongAcks = 0;
                ++block;
            } else {
                ++wrongAcks;
            }
            done = lastSize < blockSize && timeouts == 0 && wrongAcks == 0;
            break;
        case kOACK:
            // The server repeats its option acknowledgement: it has not seen block 1. Start again from
            // block 1 under the size it names, so that the loop does not end with the last block
            // unacknowledged; a server that keeps doing so ends the Put.
            if (++restarts > maxConnectIterations)
                throw GIdTFTPException("[GIdTFTPClient] PutReal() option acknowledgement repeated too often");
            block = 1;
            ParseOptionAck();
            lastSize = blockSize;
            break;
        case kERROR:
            throw GIdTFTPException(withCode("[GIdTFTPClient] PutReal() Error From Destination, code: ",
                                            static_cast<uint32_t>(ReadErrorCode())));
        default:
            throw GIdTFTPException(withOpcode("[GIdTFTPClient] PutReal() Opcode is bad, code: ", lastOpcode));
        }
    }
    if (timeouts != 0 || wrongAcks != 0)
        throw GIdTFTPException("[GIdTFTPClient] PutReal() Ack Timeout");
}
