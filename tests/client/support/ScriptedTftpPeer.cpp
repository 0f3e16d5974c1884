// A small TFTP server for link tests, on the tests' own UDP peer.
#include "ScriptedTftpPeer.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "support/Packets.h"
#include "support/Waits.h"

namespace tamvik::test {

namespace {

// The client answers at once, but from a thread that a busy machine may run late: the peer sends again
// only after kAnswerDue of silence, so that such a client is neither flooded nor given up on.
constexpr std::chrono::milliseconds kRetransmit = kAnswerDue;
// Counts the resends after the first send, so one exchange sends a packet at most six times.
constexpr int kRetransmitLimit = 5;
// The slices of a wait, each ending with a look at whether the peer is to stop.
constexpr std::chrono::milliseconds kPoll{20};

// A datagram with a full TFTP header: opcode and block number.
bool isPacket(const std::optional<Datagram>& d, std::uint16_t opcode, std::uint16_t number)
{
    // The size is checked first, so a datagram shorter than a header is never read for opcode or
    // block.
    return d && d->bytes.size() >= 4 && d->opcode() == opcode && d->number() == number;
}

} // namespace

ScriptedTftpPeer::ScriptedTftpPeer(const std::string& ip, std::uint16_t port) : socket_(ip, port)
{
    // The serving thread runs from construction until the destructor sets stop_.
    thread_ = std::thread([this] { run(); });
}

ScriptedTftpPeer::~ScriptedTftpPeer()
{
    // run() and await() both look at stop_ after every 20 ms slice, so join returns soon even
    // during a transfer.
    stop_ = true;
    thread_.join();
}

void ScriptedTftpPeer::setReply(Reply reply)
{
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
}

void ScriptedTftpPeer::setRefusal(Refusal refusal)
{
    std::lock_guard lock(mutex_);
    refusal_ = std::move(refusal);
}

void ScriptedTftpPeer::setStrayAfterRead(int count)
{
    std::lock_guard lock(mutex_);
    strays_ = count;
}

void ScriptedTftpPeer::setCloseBeforeLastAck(bool on)
{
    std::lock_guard lock(mutex_);
    closeEarly_ = on;
}

std::vector<PeerRequest> ScriptedTftpPeer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void ScriptedTftpPeer::clear()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void ScriptedTftpPeer::run()
{
    while (!stop_) {
        const auto in = socket_.receive(kPoll);
        if (!in || in->bytes.size() < 4)
            continue;
        PeerRequest request;
        request.opcode = in->opcode();
        request.raw = in->bytes;
        request.clientPort = in->port;
        // After the name and the mode, the texts are read as option name/value pairs, and only
        // blksize is kept; a final name with no value is skipped.
        const auto parts = textsOf(in->bytes);
        if (parts.size() >= 1)
            request.name = parts[0];
        if (parts.size() >= 2)
            request.mode = parts[1];
        for (std::size_t i = 2; i + 1 < parts.size(); i += 2)
            if (parts[i] == "blksize")
                request.blksize = parts[i + 1];
        // Serving on this thread means only one transfer at a time; requests that arrive meanwhile
        // wait on the main socket.
        serve(std::move(request), *in);
    }
}

std::optional<Datagram> ScriptedTftpPeer::await(UdpPeer& port)
{
    const auto end = std::chrono::steady_clock::now() + kRetransmit;
    while (!stop_ && std::chrono::steady_clock::now() < end)
        if (auto in = port.receive(kPoll))
            return in;
    return std::nullopt;
}

void ScriptedTftpPeer::serve(PeerRequest request, const Datagram& client)
{
    std::optional<UdpPeer> transferPort;
    // Each transfer gets its own socket, and every reply of the transfer leaves from it.
    UdpPeer& transfer = transferPort.emplace(socket_.ip());
    auto send = [&](const Bytes& p) { transfer.reply(client, p); };
    // Sends p, then waits for the acknowledgement of block; resends on silence.
    auto exchange = [&](const Bytes& p, std::uint16_t ackBlock) {
        // After each send, packets that are not the expected acknowledgement are ignored and
        // waiting goes on; only a full kRetransmit of silence leads to a resend.
        for (int attempt = 0; attempt <= kRetransmitLimit; ++attempt) {
            send(p);
            while (auto in = await(transfer))
                if (isPacket(in, 4, ackBlock))
                    return true;
        }
        return false;
    };

    Reply reply;
    Refusal refusal;
    int strays;
    bool closeEarly;
    {
        // The settings are copied under the lock, so a setter that runs during a transfer cannot
        // change it partway. Each request is recorded, refused ones included.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        reply = reply_;
        refusal = refusal_;
        strays = strays_;
        closeEarly = closeEarly_;
    }
    const int error = refusal ? refusal(request) : -1;
    if (error >= 0) {
        send(errorPacket(static_cast<std::uint16_t>(error), "refused"));
        return;
    }
    const unsigned blockSize =
        request.blksize.empty() ? 512 : static_cast<unsigned>(std::stoul(request.blksize));

    if (request.opcode == 1) {
        const Bytes data = reply ? reply(request) : Bytes{};
        // With the option, the OACK must be acknowledged with block 0 before any data is sent.
        bool ok = request.blksize.empty() || exchange(oack(request.blksize), 0);
        std::uint16_t block = 1;
        Bytes last;
        // With 1000 bytes and blocks of 512, block 1 carries 512 bytes and block 2 carries 488 and
        // ends the transfer. With 1024 bytes, an empty block 3 ends it. Empty data sends an empty
        // block 1.
        for (std::size_t offset = 0; ok; offset += blockSize, ++block) {
            // offset is clamped to the data's end, so the empty final block still has a valid
            // range.
            const std::size_t from = std::min(offset, data.size());
            const std::size_t n = std::min<std::size_t>(blockSize, data.size() - from);
            last = dataPacket(block, Bytes(data.begin() + from, data.begin() + from + n));
            // The last block is sent only once, and its port is closed without waiting for the
            // acknowledgement.
            if (n < blockSize && closeEarly) {
                send(last);
                transferPort.reset();
                ++closedEarly_;
                return;
            }
            ok = exchange(last, block);
            if (n < blockSize)
                break;
        }
        // The strays repeat the last data block from the same transfer port, and only after it was
        // acknowledged.
        for (int i = 0; ok && i < strays; ++i)
            send(last);
    } else if (request.opcode == 2) {
        Bytes received;
        std::uint16_t expected = 1;
        Bytes ack = request.blksize.empty() ? ackPacket(0) : oack(request.blksize);
        // silence counts consecutive empty waits and is reset after each accepted block, so an
        // idle client gets the current acknowledgement at most six times.
        for (int silence = 0; silence <= kRetransmitLimit;) {
            send(ack);
            const auto in = await(transfer);
            if (!in) {
                ++silence;
                continue;
            }
            // Any other packet, such as a duplicate block, makes the loop send the current
            // acknowledgement again at once without counting as silence.
            if (!isPacket(in, 3, expected))
                continue;
            // The 4-byte header of opcode and block number is skipped.
            received.insert(received.end(), in->bytes.begin() + 4, in->bytes.end());
            ack = ackPacket(expected);
            ++expected;
            // A block shorter than the block size ends the write. The data is stored on the
            // request's record, and the final acknowledgement is sent once, without waiting.
            if (in->payload() < blockSize) {
                std::lock_guard lock(mutex_);
                requests_.back().data = received;
                send(ack);
                break;
            }
            silence = 0;
        }
    }
}

} // namespace tamvik::test
