// TFTP client (RFC 1350 with the block-size option of RFC 2348): gets a named file into a stream and
// puts a stream under a name, in lock-step with one block outstanding.
#pragma once

#include "GIdLocalPorts.h"
#include "GIdUDPClient.h"
#include "GStream.h"
#include "pool.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string_view>

// Moves a stream's position past zero bytes; returns how many it skipped.
uint32_t SkipZeroBytes(GStream& stream);

// The TFTP client of the library. Set the peer (SetHost, SetPort) and, as needed, the block size,
// the receive time-out and the time-out limit, then call Get or Put. The five virtual hooks report a
// transfer's progress; GIdTFTPClientUse forwards them to an owner object.
//
// Packets (all numbers big-endian):
//
//   request   | 0 | 1 RRQ / 2 WRQ | name | 0 | "netascii" | 0 | "blksize" | 0 | size in decimal | 0 |
//   DATA      | 0 | 3 | block hi | block lo | payload, 0 .. blockSize bytes (short: the last) |
//   ACK       | 0 | 4 | block hi | block lo |
//   ERROR     | 0 | 5 | code hi | code lo | text (not read) |
//   OACK      | 0 | 6 | "blksize" | 0 | value in decimal | 0 | further options (not read) |
//
// The mode is always "netascii" and the data pass unconverted in both directions.
class GIdTFTPClient : public GIdUDPClient {
public:
    enum : uint8_t { kGet = 0, kPut = 1 };
    enum : uint8_t { kRRQ = 1, kWRQ = 2, kDATA = 3, kACK = 4, kERROR = 5, kOACK = 6 };

    GIdTFTPClient();
    ~GIdTFTPClient() override;

    // Reads the named file into the destination from its position on. After it the destination's
    // position stands behind the payload of the block stored last.
    void Get(std::string_view name, GStream& destination);
    // Writes the source from its position to its end under the name. After it the source's position
    // stands at the start of the block sent last.
    void Put(GStream& source, std::string_view name);

    // The block size that the next request asks for; a transfer replaces it by the size that the
    // server's option acknowledgement names, and no transfer resets it.
    void SetBlockSize(uint32_t n) { blockSize = n; }
    uint32_t GetBlockSize() const { return blockSize; }
    // Receive time-out in milliseconds (500 at construction).
    void SetTimeout(int32_t ms) { SetReceiveTimeout(static_cast<uint32_t>(ms)); }
    // Consecutive receive time-outs a Get tolerates in its data phase; the next one ends it.
    void SetMaxTimeouts(uint32_t n) { maxTimeouts = n; }
    uint32_t GetMaxTimeouts() const { return maxTimeouts; }
    // Where each transfer takes its local port (GIdLocalPorts::Process() unless set; the caller keeps
    // it, for as long as the client lives).
    void SetPortSource(GIdLocalPorts& source) { portSource = &source; }

protected:
    // Hooks; direction is kGet (0) or kPut (1). See the transfers for the points where they run.
    // First step of a transfer, before the request is built (settings changed here go into it).
    virtual void DoTransferBegin(uint8_t direction);
    // Once, when the server's reply to the request was accepted.
    virtual void DoConnected(uint8_t direction);
    // Get: after each DATA packet was acknowledged, stored and counted; Put: after each DATA packet
    // was sent (again for a resend). bytes is the payload length.
    virtual void DoWork(uint8_t direction, uint32_t block, uint32_t bytes);
    // Last step of a transfer, also when a GIdException ends it.
    virtual void DoTransferEnd(uint8_t direction);
    // Get only: each received DATA packet before it is acknowledged; packetSize counts the 4 header
    // bytes.
    virtual void DoPacket(uint32_t block, uint32_t packetSize);

    // Packet operations on the packet buffer (for a received datagram: size = its length, position
    // = the read cursor).
    void WriteRequest(uint8_t opcode, std::string_view name);
    void ParseHeader();
    uint32_t ReadBlockNumber();
    int32_t ReadErrorCode();
    void ParseOptionAck();
    void SendAck(uint32_t block);
    void StoreData(uint32_t block, GStream& destination);
    uint32_t BuildDataPacket(uint32_t block, GStream& source);
    uint32_t SendData(uint32_t block, GStream& source);

    // The steps of the transfers.
    void GetReal(std::string_view name, GStream& destination);
    void GetConnect(std::string_view name);
    void GetConnectIteration(uint32_t n);
    bool ReceiveData(GStream& destination);
    bool AllPacketsReceived() const;
    void PutReal(GStream& source, std::string_view name);
    void PutConnect(std::string_view name);
    void PutConnectIteration(uint32_t n);
    // Receives the server's answer to the DATA packet of block within the receive time-out, its
    // header parsed; false when none came or the receive failed. A repeated acknowledgement of the
    // block before is no answer: a duplicate on the way, or the server's echo of a packet it got
    // twice. It is passed over and the wait goes on for what is left of the time-out, so that a
    // block is sent again only when the time runs out (resending on it would double every later
    // block, the Sorcerer's Apprentice of RFC 1350 that RFC 1123 4.2.3.1 forbids).
    bool ReceiveDataAnswer(uint32_t block);

    uint32_t maxCycles = 4096;
    uint32_t maxBlockSize = 65532;
    uint32_t maxConnectIterations = 3;
    uint32_t blockSize = 512;
    uint32_t maxTimeouts = 3;
    uint32_t lastAckBlock = 0;
    uint32_t streamStart = 0;
    uint8_t ackPacket[4] = {0, kACK, 0, 0};
    uint8_t lastOpcode = 0;
    std::map<uint32_t, uint8_t, std::less<uint32_t>, gallocator_static<std::pair<const uint32_t, uint8_t>>>
        blockCounts;

private:
    GIdLocalPorts* portSource;
    // The local port of the running transfer's socket and the camera it goes to, 0 between transfers.
    uint16_t transferPort = 0;
    uint32_t transferCamera = 0;
    static constexpr int kPortRounds = 3;

    // The frame of both transfers: stream start, begin hook, the transfer, end hook (also when a
    // GIdException ends it).
    void Transfer(uint8_t direction, GStream& stream, std::string_view name);
    // Receives a reply to the request with its sender; false (and discarded) when it came from
    // another IPv4 address than the peer's, else its header is parsed.
    bool ReceiveReply(GIdAddress& sender);
    // Builds the request and sends it to the peer from a new socket, one without an association,
    // so that the reply may come from any port of the server. The new socket's port is the
    // transfer's own (its transfer identifier, which RFC 1350 has each transfer choose afresh):
    // whatever the servers of earlier transfers still send (a repeat of an option acknowledgement
    // or of a last acknowledgement, the answers to a request that the network delivered twice)
    // goes to the ports of those transfers and is never taken for the reply to this request.
    void SendRequest(uint8_t opcode, std::string_view name);
    // Renews the socket on the next port that the port source gives for the peer's address, passing
    // over ports that other sockets hold; the kernel chooses when all are refused so, or a bind
    // fails for another reason, unless its choice is held against the camera: then the camera's
    // ports are tried again once its first hold has ended, kPortRounds times at the most. Raises
    // "[GIdDatagram] CreateSock() failed" when no port can be had.
    void TakeTransferPort();
    // Receives one datagram into the packet buffer: with the sender (connect phase) or on the
    // associated socket.
    void ReceivePacket(GIdAddress& sender);
    void ReceivePacket();
    void ReceivePacket(const GIdTimeout& timeout);
    // The place of a block in the stream; refuses places no transfer can reach.
    uint64_t BlockOffset(uint32_t block) const;
};
