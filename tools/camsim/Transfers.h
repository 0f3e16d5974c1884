// The TFTP transfers of the emulated cameras: each on a socket of its own, with its packets, its
// resend timer and the fault rule that applies to it.
//
// A read sends the file in blocks (DATA n, ACK n), a write takes them (ACK n-1, DATA n); an OACK
// takes the place of DATA 1 or ACK 0 when the request carried options. The server resends its last
// packet after settings.retransmitMs of silence, up to settings.retransmitLimit times, and on a
// repeated ACK; once the last block is acknowledged a write's transfer lingers to acknowledge it
// again, should the client not have heard.
//
// Fault knobs (FaultRule in Config.h) apply in three places of Transfers.cpp: requestFault decides
// whether a request is answered at all, packetFate what becomes of each packet the server sends,
// twinTime whether the request is served a second time.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "Camera.h"
#include "Config.h"
#include "Tftp.h"
#include "Udp.h"

namespace camsim {

struct RequestRecord;

// The block size a request asks for with its "blksize" option; 0 without a valid one.
unsigned requestedBlockSize(const tftp::Request& request);

class Transfers {
public:
    // What the transfers take from the emulator around them.
    class Host {
    public:
        virtual Camera& camera(std::size_t index) = 0;
        // Watch the socket for datagrams; they are passed back to onReadable(id).
        virtual void watch(int fd, std::uint64_t id) = 0;
        // A request record changed (answered, complete, abandoned).
        virtual void recordChanged() = 0;

    protected:
        ~Host() = default;
    };

    Transfers(const EmulatorSettings& settings, Host& host, udp::Outbox& outbox);
    ~Transfers();
    Transfers(const Transfers&) = delete;
    Transfers& operator=(const Transfers&) = delete;

    // Answers a request that reached a camera, or records it as ignored. Throws when no socket can
    // be had for the transfer.
    void serve(std::size_t camera, const tftp::Request& request, const sockaddr_in& from,
               Clock::time_point now, const std::shared_ptr<RequestRecord>& record);
    // Datagrams on the sockets of transfer id.
    void onReadable(std::uint64_t id, Clock::time_point now);
    // Resends, gives up and ends the transfers whose time has come.
    void runTimers(Clock::time_point now);
    // The earliest time runTimers has work, or limit.
    Clock::time_point next(Clock::time_point limit) const;
    void clear();

private:
    struct Transfer;
    // A request to be served again (FaultRule::twinMs), with a record of its own outside the log.
    struct Twin {
        std::size_t camera = 0;
        tftp::Request request;
        sockaddr_in from{};
        std::shared_ptr<RequestRecord> record;
        FaultRule rule;
    };

    void answer(std::size_t camera, const tftp::Request& request, const sockaddr_in& from,
                Clock::time_point now, const std::shared_ptr<RequestRecord>& record, const FaultRule& rule);

    std::unique_ptr<Transfer> open(std::size_t camera, const sockaddr_in& peer, const FaultRule& rule);
    void send(Transfer& t, Bytes packet, Clock::time_point eventTime);
    void sendBlock(Transfer& t, std::uint32_t block, Clock::time_point now);
    void onPacket(Transfer& t, std::span<const std::uint8_t> packet, Clock::time_point now);
    void onRead(Transfer& t, const tftp::Header& header, Clock::time_point now);
    void onWrite(Transfer& t, const tftp::Header& header, std::span<const std::uint8_t> packet,
                 Clock::time_point now);
    void answerError(Transfer& t, int code, const std::string& text, Clock::time_point now);
    void completed(Transfer& t);
    void abandon(Transfer& t, Clock::time_point now);
    void finish(Transfer& t, Clock::time_point now, unsigned lingerMs);

    const EmulatorSettings& settings_;
    Host& host_;
    udp::Outbox& outbox_;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers_;
    std::multimap<Clock::time_point, Twin> twins_;
};

} // namespace camsim
