// The transfer state machine of the emulated cameras' TFTP servers, and the fault knobs it applies.
#include "Transfers.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "RequestRecord.h"

namespace camsim {

namespace {

constexpr std::size_t kMaxUpload = 64u << 20;  // a "j_set" larger than this is refused
constexpr std::size_t kUploadRoom = 16u << 20; // reserved for an upload of more than one block
constexpr std::size_t kMaxDatagram = 65536;
constexpr unsigned kDefaultBlock = 512;
constexpr unsigned kMinBlock = 8;
constexpr auto kRepeatGuard = std::chrono::milliseconds(50);

// --- fault knobs --------------------------------------------------------------------------------
// A new knob is a field of FaultRule, a word of its text form (Config.cpp) and one line here.

// How the rule answers a request instead of the camera: by silence, or with an ERROR packet.
std::optional<Answer> requestFault(const FaultRule& rule)
{
    if (rule.silent)
        return Answer::none();
    if (rule.errorCode >= 0)
        return Answer::error(rule.errorCode, "Refused");
    return std::nullopt;
}

// What becomes of the n-th packet (counted from 1) that the server sends in a transfer.
struct PacketFate {
    bool dropped = false;
    unsigned copies = 1;
    bool otherPort = false;
    std::chrono::milliseconds delay{0};
};

PacketFate packetFate(const FaultRule& rule, unsigned n)
{
    PacketFate fate;
    fate.dropped = rule.dropEvery != 0 && n % rule.dropEvery == 0;
    fate.copies = rule.duplicateEvery != 0 && n % rule.duplicateEvery == 0 ? 2 : 1;
    fate.otherPort = rule.wrongPort && n > 1;
    fate.delay = std::chrono::milliseconds(rule.delayMs);
    return fate;
}

// When the request is served a second time, as one the network delivered twice; the twin is served
// under the same rule, without a twin of its own.
std::optional<Clock::time_point> twinTime(const FaultRule& rule, Clock::time_point now)
{
    if (rule.twinMs < 0)
        return std::nullopt;
    return now + std::chrono::milliseconds(rule.twinMs);
}

// The first rule that matches the file name decides the transfer, and uses up one of its count.
FaultRule takeRule(std::vector<FaultRule>& rules, const std::string& fileName)
{
    for (auto& rule : rules) {
        if (rule.matches(fileName)) {
            FaultRule taken = rule;
            if (rule.count > 0)
                --rule.count;
            return taken;
        }
    }
    return FaultRule{};
}

// ------------------------------------------------------------------------------------------------

std::optional<unsigned> optionNumber(const std::string& text)
{
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

unsigned requestedBlockSize(const tftp::Request& request)
{
    const auto asked = request.option("blksize");
    return asked ? optionNumber(*asked).value_or(0) : 0;
}

struct Transfers::Transfer {
    std::uint64_t id = 0;
    std::size_t camera = 0;
    udp::Fd socket;
    udp::Fd otherSocket; // the "wrong port" of the fault rule
    sockaddr_in peer{};
    bool write = false;
    unsigned blockSize = kDefaultBlock;
    Bytes data;              // read: the file; write: what arrived
    std::uint32_t block = 0; // read: block sent last (0: the OACK); write: block acknowledged last
    bool lastSent = false;   // read: the short last block is out
    bool finished = false;   // nothing more to do but linger for repeats and held-back sends
    Bytes lastPacket;
    Clock::time_point lastSend{};
    unsigned retries = 0;
    unsigned sent = 0;
    unsigned pending = 0; // packets in the outbox
    FaultRule fault;
    Clock::time_point deadline{};
    std::shared_ptr<RequestRecord> record;
};

Transfers::Transfers(const EmulatorSettings& settings, Host& host, udp::Outbox& outbox)
    : settings_(settings), host_(host), outbox_(outbox)
{
}

Transfers::~Transfers() = default;

void Transfers::clear()
{
    transfers_.clear();
    twins_.clear();
}

std::unique_ptr<Transfers::Transfer> Transfers::open(std::size_t camera, const sockaddr_in& peer,
                                                     const FaultRule& rule)
{
    auto t = std::make_unique<Transfer>();
    t->id = nextId_++;
    t->camera = camera;
    t->peer = peer;
    t->fault = rule;
    t->socket = udp::bind(host_.camera(camera).config().ip, 0, false);
    host_.watch(t->socket.get(), t->id);
    return t;
}

void Transfers::serve(std::size_t index, const tftp::Request& request, const sockaddr_in& from,
                      Clock::time_point now, const std::shared_ptr<RequestRecord>& record)
{
    Camera& camera = host_.camera(index);
    auto ignore = [&] {
        record->ignored = true;
        host_.recordChanged();
    };
    if (!camera.answering(now))
        return ignore();
    const FaultRule rule = takeRule(camera.config().faults, request.fileName);
    if (const auto at = twinTime(rule, now)) {
        FaultRule single = rule;
        single.twinMs = -1;
        twins_.emplace(*at, Twin{index, request, from, std::make_shared<RequestRecord>(*record), single});
    }
    answer(index, request, from, now, record, rule);
}

void Transfers::answer(std::size_t index, const tftp::Request& request, const sockaddr_in& from,
                       Clock::time_point now, const std::shared_ptr<RequestRecord>& record,
                       const FaultRule& rule)
{
    Camera& camera = host_.camera(index);
    auto ignore = [&] {
        record->ignored = true;
        host_.recordChanged();
    };
    const std::optional<Answer> fault = requestFault(rule);
    if (fault && fault->ignore)
        return ignore();

    // Options: "blksize" first, as clients that read only the first option expect, then "tsize".
    unsigned blockSize = kDefaultBlock;
    std::vector<std::pair<std::string, std::string>> acked;
    Answer answer = Answer::accepted();
    if (auto asked = request.option("blksize")) {
        auto value = optionNumber(*asked);
        if (!value || *value < kMinBlock)
            answer = Answer::error(8, "Bad blksize");
        else
            blockSize = std::min(*value, camera.config().maxBlockSize);
        acked.emplace_back("blksize", std::to_string(blockSize));
    }
    if (fault)
        answer = *fault;
    else if (answer.errorCode < 0)
        answer = request.opcode == tftp::kRrq ? camera.read(request.fileName, blockSize, now)
                                              : camera.acceptWrite(request.fileName);
    if (answer.ignore)
        return ignore();

    auto t = open(index, from, rule);
    t->record = record;
    t->blockSize = blockSize;
    t->write = request.opcode == tftp::kWrq;
    if (answer.errorCode >= 0) {
        answerError(*t, answer.errorCode, answer.errorText, now);
    } else {
        record->grantedBlock = blockSize;
        if (auto tsize = request.option("tsize"))
            acked.emplace_back("tsize", t->write ? *tsize : std::to_string(answer.data->size()));
        if (!t->write)
            t->data = std::move(*answer.data);
        if (!acked.empty())
            send(*t, tftp::makeOack(acked), now);
        else if (t->write)
            send(*t, tftp::makeAck(0), now);
        else
            sendBlock(*t, 1, now);
    }
    transfers_.emplace(t->id, std::move(t));
}

// Sends one packet of a transfer through its fault rule. The resend time counts from the moment of
// sending, not from the event that led to it: building a large picture can take longer than the
// resend time, and the client must not get a resend it had no time to answer.
void Transfers::send(Transfer& t, Bytes packet, Clock::time_point eventTime)
{
    const Clock::time_point now = std::max(eventTime, Clock::now());
    ++t.sent;
    t.lastPacket = packet;
    t.lastSend = now;
    const PacketFate fate = packetFate(t.fault, t.sent);
    t.deadline = now + fate.delay + std::chrono::milliseconds(settings_.retransmitMs);
    if (fate.dropped)
        return;
    if (fate.otherPort && !t.otherSocket) {
        t.otherSocket = udp::bind(host_.camera(t.camera).config().ip, 0, false);
        host_.watch(t.otherSocket.get(), t.id);
    }
    const int fd = fate.otherPort ? t.otherSocket.get() : t.socket.get();
    if (fate.delay.count() != 0) {
        ++t.pending;
        outbox_.later(now + fate.delay, fd, t.peer, std::move(packet), fate.copies, [this, id = t.id] {
            if (auto it = transfers_.find(id); it != transfers_.end())
                --it->second->pending;
        });
        return;
    }
    udp::send(fd, t.peer, packet, fate.copies);
}

void Transfers::sendBlock(Transfer& t, std::uint32_t block, Clock::time_point now)
{
    t.block = block;
    const std::size_t offset = std::size_t{block - 1} * t.blockSize;
    const std::size_t length =
        offset >= t.data.size() ? 0 : std::min<std::size_t>(t.blockSize, t.data.size() - offset);
    if (length < t.blockSize)
        t.lastSent = true;
    std::span<const std::uint8_t> payload(t.data.data() + std::min(offset, t.data.size()), length);
    send(t, tftp::makeData(static_cast<std::uint16_t>(block), payload), now);
}

void Transfers::onReadable(std::uint64_t id, Clock::time_point now)
{
    auto it = transfers_.find(id);
    if (it == transfers_.end())
        return;
    Transfer& t = *it->second;
    static thread_local Bytes buffer(kMaxDatagram);
    // One datagram a socket per wake: the sockets are watched level-triggered, so one that holds
    // more is reported again, and a lock-step transfer costs no receive that finds nothing.
    for (int fd : {t.socket.get(), t.otherSocket.get()}) {
        if (fd < 0)
            continue;
        sockaddr_in from{};
        const auto n = udp::receive(fd, buffer, from);
        if (!n)
            continue;
        std::span<const std::uint8_t> packet(buffer.data(), *n);
        if (!udp::sameAddress(from, t.peer))
            udp::send(fd, from, tftp::makeError(5, "Unknown transfer ID"));
        else
            onPacket(t, packet, now);
    }
}

void Transfers::onPacket(Transfer& t, std::span<const std::uint8_t> packet, Clock::time_point now)
{
    auto header = tftp::parseHeader(packet);
    if (!header)
        return;
    if (header->opcode == tftp::kError) {
        if (!t.finished)
            abandon(t, now);
        return;
    }
    if (t.write)
        onWrite(t, *header, packet, now);
    else
        onRead(t, *header, now);
}

void Transfers::onRead(Transfer& t, const tftp::Header& header, Clock::time_point now)
{
    if (header.opcode != tftp::kAck || t.finished)
        return;
    const auto current = static_cast<std::uint16_t>(t.block);
    if (header.number == current) {
        t.retries = 0;
        if (t.lastSent) {
            completed(t);
            finish(t, now, 0);
        } else {
            sendBlock(t, t.block + 1, now);
        }
    } else if (header.number == static_cast<std::uint16_t>(current - 1) && now - t.lastSend >= kRepeatGuard) {
        // The client asks again for the block it missed. A repeat that follows our send at once is
        // the echo of a packet that crossed ours and is left alone, so that one late packet does not
        // double every later block.
        send(t, t.lastPacket, now);
    }
}

void Transfers::onWrite(Transfer& t, const tftp::Header& header, std::span<const std::uint8_t> packet,
                        Clock::time_point now)
{
    if (header.opcode != tftp::kData)
        return;
    const auto current = static_cast<std::uint16_t>(t.block);
    const std::size_t payload = packet.size() - 4;
    if (header.number == current) {
        send(t, t.lastPacket, now); // our acknowledgement went missing
        return;
    }
    if (t.finished || header.number != static_cast<std::uint16_t>(current + 1))
        return;
    if (payload > t.blockSize)
        return answerError(t, 4, "Block too long", now);
    if (t.data.size() + payload > kMaxUpload)
        return answerError(t, 3, "Upload too large", now);
    if (t.data.empty() && payload == t.blockSize)
        // More blocks follow: room for a firmware image is reserved untouched, so that such an upload
        // neither copies what it holds on each growth nor maps its pages more than once.
        t.data.reserve(kUploadRoom);
    t.data.insert(t.data.end(), packet.begin() + 4, packet.end());
    t.block += 1;
    t.retries = 0;
    if (payload == t.blockSize) {
        send(t, tftp::makeAck(static_cast<std::uint16_t>(t.block)), now);
        return;
    }
    t.record->data = std::move(t.data);
    Answer answer = host_.camera(t.camera).finishWrite(t.record->fileName, t.record->data, now);
    if (answer.errorCode >= 0)
        return answerError(t, answer.errorCode, answer.errorText, now);
    send(t, tftp::makeAck(static_cast<std::uint16_t>(t.block)), now);
    completed(t);
    // Stay a while to acknowledge the last block again should the client not have heard us.
    finish(t, now, 2 * settings_.retransmitMs);
}

void Transfers::answerError(Transfer& t, int code, const std::string& text, Clock::time_point now)
{
    t.record->errorCode = code;
    send(t, tftp::makeError(static_cast<std::uint16_t>(code), text), now);
    finish(t, now, 0);
}

void Transfers::completed(Transfer& t)
{
    if (t.record)
        t.record->complete = true;
    host_.recordChanged();
}

void Transfers::abandon(Transfer& t, Clock::time_point now)
{
    if (t.record && !t.record->complete && t.record->errorCode < 0)
        t.record->abandoned = true;
    finish(t, now, 0);
}

void Transfers::finish(Transfer& t, Clock::time_point now, unsigned lingerMs)
{
    t.finished = true;
    t.deadline = now + std::chrono::milliseconds(lingerMs);
    host_.recordChanged();
}

void Transfers::runTimers(Clock::time_point now)
{
    while (!twins_.empty() && twins_.begin()->first <= now) {
        const Twin twin = std::move(twins_.begin()->second);
        twins_.erase(twins_.begin());
        if (host_.camera(twin.camera).answering(now))
            answer(twin.camera, twin.request, twin.from, now, twin.record, twin.rule);
    }
    for (auto it = transfers_.begin(); it != transfers_.end();) {
        Transfer& t = *it->second;
        if (t.deadline > now) {
            ++it;
            continue;
        }
        if (t.finished) {
            if (t.pending == 0) {
                it = transfers_.erase(it);
                continue;
            }
        } else if (t.retries >= settings_.retransmitLimit) {
            abandon(t, now); // the client went away
        } else {
            ++t.retries;
            send(t, t.lastPacket, now);
        }
        ++it;
    }
}

Clock::time_point Transfers::next(Clock::time_point limit) const
{
    for (const auto& [id, t] : transfers_)
        limit = std::min(limit, t->deadline);
    if (!twins_.empty())
        limit = std::min(limit, twins_.begin()->first);
    return limit;
}

} // namespace camsim
