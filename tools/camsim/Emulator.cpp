// The emulator's event loop: cameras' request sockets, the discovery socket, one socket per transfer,
// retransmission and the fault knobs, all on one thread under one lock.
#include "Emulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "Tftp.h"
#include "UniqueFd.h"

namespace camsim {

namespace {

constexpr std::size_t kMaxUpload = 64u << 20; // a "j_set" larger than this is refused
constexpr std::size_t kMaxDatagram = 65536;
constexpr unsigned kDefaultBlock = 512;
constexpr unsigned kMinBlock = 8;
constexpr auto kRepeatGuard = std::chrono::milliseconds(50);

using Fd = platform::UniqueFd;

sockaddr_in socketAddress(std::uint32_t ip, std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(port);
    return a;
}

std::string addressText(std::uint32_t ip, std::uint16_t port)
{
    return ipv4Text(ip) + ":" + std::to_string(port);
}

// A non-blocking UDP socket bound to ip:port.
Fd bindUdp(std::uint32_t ip, std::uint16_t port, bool reuse)
{
    Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
        throw std::system_error(errno, std::generic_category(), "socket");
    int one = 1;
    if (reuse)
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = socketAddress(ip, port);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::system_error(errno, std::generic_category(), "bind " + addressText(ip, port));
    return fd;
}

std::uint16_t boundPort(const Fd& fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

bool sameAddress(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

std::optional<unsigned> optionNumber(const std::string& text)
{
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Tags of the epoll events: the kind in the top byte, an index or transfer id below it.
constexpr std::uint64_t kKindShift = 56;
constexpr std::uint64_t kWake = 1ull << kKindShift;
constexpr std::uint64_t kDiscovery = 2ull << kKindShift;
constexpr std::uint64_t kCamera = 3ull << kKindShift;
constexpr std::uint64_t kTransfer = 4ull << kKindShift;
constexpr std::uint64_t kIndexMask = (1ull << kKindShift) - 1;

} // namespace

struct Emulator::Impl {
    struct Slot {
        explicit Slot(CameraConfig config) : camera(std::move(config)) {}
        Camera camera;
        Fd socket;
        std::uint16_t port = 0;
        std::size_t discoveryReplies = 0;
    };

    // One transfer on a port of its own.
    struct Transfer {
        std::uint64_t id = 0;
        std::size_t camera = 0;
        Fd socket;
        Fd otherSocket; // the "wrong port" of the fault rule
        sockaddr_in peer{};
        bool write = false;
        unsigned blockSize = kDefaultBlock;
        Bytes data;              // read: the file; write: what arrived
        std::uint32_t block = 0; // read: block sent last (0: the OACK); write: block acknowledged last
        bool lastSent = false;   // read: the short last block is out
        bool finished = false;   // nothing more to do but linger for repeats and pending sends
        Bytes lastPacket;
        Clock::time_point lastSend{};
        unsigned retries = 0;
        unsigned sent = 0;
        unsigned pending = 0;
        FaultRule fault;
        Clock::time_point deadline{};
        std::shared_ptr<RequestRecord> record;
    };

    struct PendingSend {
        std::uint64_t transfer = 0; // 0: from the camera's own socket
        std::size_t camera = 0;
        bool other = false;
        sockaddr_in to{};
        Bytes bytes;
        unsigned copies = 1;
    };

    explicit Impl(Config c) : settings(c.settings)
    {
        slots.reserve(c.cameras.size());
        for (auto& camera : c.cameras)
            slots.push_back(std::make_unique<Slot>(std::move(camera)));
    }

    EmulatorSettings settings;
    std::vector<std::unique_ptr<Slot>> slots;
    Fd discovery;
    std::uint16_t discoveryPort = 0;
    Fd epoll;
    Fd wake;
    std::thread thread;
    std::atomic<bool> stopping{false};
    bool started = false;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::shared_ptr<RequestRecord>> log;
    std::function<void(const RequestRecord&)> callback;
    std::size_t queries = 0;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers;
    std::multimap<Clock::time_point, PendingSend> pendingSends;

    Slot& slot(std::size_t camera) const
    {
        if (camera >= slots.size())
            throw std::out_of_range("no camera " + std::to_string(camera));
        return *slots[camera];
    }

    void watch(int fd, std::uint64_t tag)
    {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = tag;
        if (::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, fd, &ev) != 0)
            throw std::system_error(errno, std::generic_category(), "epoll_ctl");
    }

    void open()
    {
        std::set<std::pair<std::uint32_t, std::uint16_t>> seen;
        for (const auto& s : slots) {
            const auto& c = s->camera.config();
            if (settings.tftpPort != 0 && !seen.emplace(c.ip, settings.tftpPort).second)
                throw std::runtime_error("two cameras on " + addressText(c.ip, settings.tftpPort));
        }
        epoll = Fd(::epoll_create1(EPOLL_CLOEXEC));
        wake = Fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        if (!epoll || !wake)
            throw std::system_error(errno, std::generic_category(), "epoll");
        watch(wake.get(), kWake);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            Slot& s = *slots[i];
            s.socket = bindUdp(s.camera.config().ip, settings.tftpPort, true);
            s.port = boundPort(s.socket);
            watch(s.socket.get(), kCamera | i);
        }
        if (settings.discoveryBind) {
            discovery = bindUdp(*settings.discoveryBind, settings.discoveryPort, true);
            discoveryPort = boundPort(discovery);
            watch(discovery.get(), kDiscovery);
        }
    }

    void close()
    {
        transfers.clear();
        pendingSends.clear();
        for (auto& s : slots)
            s->socket.reset();
        discovery.reset();
        wake.reset();
        epoll.reset();
    }

    // --- sending -----------------------------------------------------------------------------

    void sendNow(int fd, const sockaddr_in& to, const Bytes& bytes, unsigned copies)
    {
        for (unsigned i = 0; i < copies; ++i)
            ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    // Sends one packet of a transfer through its fault rule. The resend time counts from the moment
    // of sending, not from the event that led to it: building a large picture can take longer than
    // the resend time, and the client must not get a resend it had no time to answer.
    void send(Transfer& t, Bytes packet, Clock::time_point eventTime)
    {
        const Clock::time_point now = std::max(eventTime, Clock::now());
        ++t.sent;
        t.lastPacket = packet;
        t.lastSend = now;
        const FaultRule& f = t.fault;
        t.deadline = now + std::chrono::milliseconds(f.delayMs + settings.retransmitMs);
        if (f.dropEvery != 0 && t.sent % f.dropEvery == 0)
            return;
        const unsigned copies = (f.duplicateEvery != 0 && t.sent % f.duplicateEvery == 0) ? 2 : 1;
        bool other = f.wrongPort && t.sent > 1;
        if (other && !t.otherSocket) {
            t.otherSocket = bindUdp(slots[t.camera]->camera.config().ip, 0, false);
            watch(t.otherSocket.get(), kTransfer | t.id);
        }
        if (f.delayMs != 0) {
            ++t.pending;
            pendingSends.emplace(now + std::chrono::milliseconds(f.delayMs),
                                 PendingSend{t.id, t.camera, other, t.peer, std::move(packet), copies});
            return;
        }
        sendNow(other ? t.otherSocket.get() : t.socket.get(), t.peer, packet, copies);
    }

    void flushPending(Clock::time_point now)
    {
        while (!pendingSends.empty() && pendingSends.begin()->first <= now) {
            PendingSend p = std::move(pendingSends.begin()->second);
            pendingSends.erase(pendingSends.begin());
            if (p.transfer == 0) {
                if (p.camera < slots.size() && slots[p.camera]->socket)
                    sendNow(slots[p.camera]->socket.get(), p.to, p.bytes, p.copies);
                continue;
            }
            auto it = transfers.find(p.transfer);
            if (it == transfers.end())
                continue;
            Transfer& t = *it->second;
            --t.pending;
            sendNow(p.other ? t.otherSocket.get() : t.socket.get(), p.to, p.bytes, p.copies);
        }
    }

    // --- the request log -----------------------------------------------------------------------

    void completed(Transfer& t)
    {
        if (t.record)
            t.record->complete = true;
        changed.notify_all();
    }

    void abandon(Transfer& t, Clock::time_point now)
    {
        if (t.record && !t.record->complete && t.record->errorCode < 0)
            t.record->abandoned = true;
        finish(t, now, 0);
    }

    void finish(Transfer& t, Clock::time_point now, unsigned lingerMs)
    {
        t.finished = true;
        t.deadline = now + std::chrono::milliseconds(lingerMs);
        changed.notify_all();
    }

    // --- discovery ------------------------------------------------------------------------------

    void answerDiscovery(std::size_t camera, const sockaddr_in& to, Clock::time_point at,
                         Clock::time_point now)
    {
        Slot& s = *slots[camera];
        if (!s.camera.answering(now))
            return;
        for (auto& reply : s.camera.discoveryReplies()) {
            ++s.discoveryReplies;
            if (at <= now)
                sendNow(s.socket.get(), to, reply, 1);
            else
                pendingSends.emplace(at, PendingSend{0, camera, false, to, std::move(reply), 1});
        }
    }

    void onDiscovery(Clock::time_point now)
    {
        std::uint8_t buffer[512];
        for (;;) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = ::recvfrom(discovery.get(), buffer, sizeof buffer, 0,
                                   reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0)
                return;
            if (!isDiscoveryQuery(buffer, static_cast<std::size_t>(n)))
                continue;
            ++queries;
            for (std::size_t i = 0; i < slots.size(); ++i)
                answerDiscovery(i, from,
                                now + std::chrono::microseconds(std::uint64_t{settings.discoveryGapUs} * i),
                                now);
        }
    }

    // --- requests -------------------------------------------------------------------------------

    void onCamera(std::size_t camera, Clock::time_point now)
    {
        static thread_local Bytes buffer(kMaxDatagram);
        Slot& s = *slots[camera];
        for (;;) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = ::recvfrom(s.socket.get(), buffer.data(), buffer.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0)
                return;
            std::span<const std::uint8_t> packet(buffer.data(), static_cast<std::size_t>(n));
            if (isDiscoveryQuery(packet.data(), packet.size())) {
                ++queries;
                answerDiscovery(camera, from, now, now);
                continue;
            }
            if (auto request = tftp::parseRequest(packet))
                onRequest(camera, *request, from, now);
        }
    }

    std::unique_ptr<Transfer> newTransfer(std::size_t camera, const sockaddr_in& peer, const FaultRule& rule)
    {
        auto t = std::make_unique<Transfer>();
        t->id = nextId++;
        t->camera = camera;
        t->peer = peer;
        t->fault = rule;
        t->socket = bindUdp(slots[camera]->camera.config().ip, 0, false);
        watch(t->socket.get(), kTransfer | t->id);
        return t;
    }

    void onRequest(std::size_t camera, const tftp::Request& request, const sockaddr_in& from,
                   Clock::time_point now)
    {
        auto record = std::make_shared<RequestRecord>();
        record->camera = camera;
        record->opcode = request.opcode;
        record->fileName = request.fileName;
        record->mode = request.mode;
        record->clientIp = ntohl(from.sin_addr.s_addr);
        record->clientPort = ntohs(from.sin_port);
        record->time = now;
        auto asked = request.option("blksize");
        if (asked)
            record->blockSize = optionNumber(*asked).value_or(0);
        log.push_back(record);
        if (callback)
            callback(*record);

        try {
            serve(camera, request, from, now, record);
        } catch (const std::exception&) {
            // No socket left for the transfer (descriptors used up) or no picture to be had: the
            // request goes unanswered rather than ending the emulator.
            record->ignored = true;
            changed.notify_all();
        }
    }

    void serve(std::size_t camera, const tftp::Request& request, const sockaddr_in& from,
               Clock::time_point now, const std::shared_ptr<RequestRecord>& record)
    {
        Slot& s = *slots[camera];
        auto asked = request.option("blksize");
        auto ignore = [&] {
            record->ignored = true;
            changed.notify_all();
        };
        if (!s.camera.answering(now))
            return ignore();
        FaultRule rule;
        for (auto& r : s.camera.config().faults) {
            if (r.matches(request.fileName)) {
                rule = r;
                if (r.count > 0)
                    --r.count;
                break;
            }
        }
        if (rule.silent)
            return ignore();

        // Options: "blksize" first, as clients that read only the first option expect, then "tsize".
        unsigned blockSize = kDefaultBlock;
        std::vector<std::pair<std::string, std::string>> acked;
        Answer answer = Answer::accepted();
        if (asked) {
            auto value = optionNumber(*asked);
            if (!value || *value < kMinBlock)
                answer = Answer::error(8, "Bad blksize");
            else
                blockSize = std::min(*value, s.camera.config().maxBlockSize);
            acked.emplace_back("blksize", std::to_string(blockSize));
        }
        if (rule.errorCode >= 0)
            answer = Answer::error(rule.errorCode, "Refused");
        else if (answer.errorCode < 0)
            answer = request.opcode == tftp::kRrq ? s.camera.read(request.fileName, blockSize, now)
                                                  : s.camera.acceptWrite(request.fileName);
        if (answer.ignore)
            return ignore();

        auto t = newTransfer(camera, from, rule);
        t->record = record;
        t->blockSize = blockSize;
        t->write = request.opcode == tftp::kWrq;
        if (answer.errorCode >= 0) {
            record->errorCode = answer.errorCode;
            send(*t, tftp::makeError(static_cast<std::uint16_t>(answer.errorCode), answer.errorText), now);
            finish(*t, now, 0);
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
        transfers.emplace(t->id, std::move(t));
    }

    void sendBlock(Transfer& t, std::uint32_t block, Clock::time_point now)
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

    void onTransfer(std::uint64_t id, Clock::time_point now)
    {
        auto it = transfers.find(id);
        if (it == transfers.end())
            return;
        Transfer& t = *it->second;
        static thread_local Bytes buffer(kMaxDatagram);
        for (int fd : {t.socket.get(), t.otherSocket.get()}) {
            if (fd < 0)
                continue;
            for (;;) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                ssize_t n =
                    ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (n < 0)
                    break;
                std::span<const std::uint8_t> packet(buffer.data(), static_cast<std::size_t>(n));
                if (!sameAddress(from, t.peer)) {
                    sendNow(fd, from, tftp::makeError(5, "Unknown transfer ID"), 1);
                    continue;
                }
                onPacket(t, packet, now);
            }
        }
    }

    void onPacket(Transfer& t, std::span<const std::uint8_t> packet, Clock::time_point now)
    {
        auto header = tftp::parseHeader(packet);
        if (!header)
            return;
        if (header->opcode == tftp::kError) {
            if (!t.finished)
                abandon(t, now);
            return;
        }
        const auto current = static_cast<std::uint16_t>(t.block);
        if (!t.write) {
            if (header->opcode != tftp::kAck || t.finished)
                return;
            if (header->number == current) {
                t.retries = 0;
                if (t.lastSent) {
                    completed(t);
                    finish(t, now, 0);
                } else {
                    sendBlock(t, t.block + 1, now);
                }
            } else if (header->number == static_cast<std::uint16_t>(current - 1) &&
                       now - t.lastSend >= kRepeatGuard) {
                // The client asks again for the block it missed. A repeat that follows our send at
                // once is the echo of a packet that crossed ours and is left alone, so that one late
                // packet does not double every later block.
                send(t, t.lastPacket, now);
            }
            return;
        }
        if (header->opcode != tftp::kData)
            return;
        const std::size_t payload = packet.size() - 4;
        if (header->number == current) {
            send(t, t.lastPacket, now); // our acknowledgement went missing
            return;
        }
        if (t.finished || header->number != static_cast<std::uint16_t>(current + 1))
            return;
        Slot& s = *slots[t.camera];
        if (payload > t.blockSize || t.data.size() + payload > kMaxUpload) {
            t.record->errorCode = payload > t.blockSize ? 4 : 3;
            send(t,
                 tftp::makeError(static_cast<std::uint16_t>(t.record->errorCode),
                                 payload > t.blockSize ? "Block too long" : "Upload too large"),
                 now);
            finish(t, now, 0);
            return;
        }
        t.data.insert(t.data.end(), packet.begin() + 4, packet.end());
        t.block += 1;
        t.retries = 0;
        if (payload == t.blockSize) {
            send(t, tftp::makeAck(static_cast<std::uint16_t>(t.block)), now);
            return;
        }
        t.record->data = t.data;
        Answer answer = s.camera.finishWrite(t.record->fileName, t.data, now);
        if (answer.errorCode >= 0) {
            t.record->errorCode = answer.errorCode;
            send(t, tftp::makeError(static_cast<std::uint16_t>(answer.errorCode), answer.errorText), now);
            finish(t, now, 0);
            return;
        }
        send(t, tftp::makeAck(static_cast<std::uint16_t>(t.block)), now);
        completed(t);
        // Stay a while to acknowledge the last block again should the client not have heard us.
        finish(t, now, 2 * settings.retransmitMs);
    }

    // --- timers ---------------------------------------------------------------------------------

    void runTimers(Clock::time_point now)
    {
        flushPending(now);
        for (auto it = transfers.begin(); it != transfers.end();) {
            Transfer& t = *it->second;
            if (t.deadline > now) {
                ++it;
                continue;
            }
            if (t.finished) {
                if (t.pending == 0) {
                    it = transfers.erase(it);
                    continue;
                }
            } else if (t.retries >= settings.retransmitLimit) {
                abandon(t, now); // the client went away
            } else {
                ++t.retries;
                send(t, t.lastPacket, now);
            }
            ++it;
        }
    }

    int waitMs(Clock::time_point now) const
    {
        Clock::time_point next = now + std::chrono::seconds(1);
        if (!pendingSends.empty())
            next = std::min(next, pendingSends.begin()->first);
        for (const auto& [id, t] : transfers)
            next = std::min(next, t->deadline);
        if (next <= now)
            return 0;
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
    }

    void dispatch(std::uint64_t tag, Clock::time_point now)
    {
        const std::uint64_t kind = tag & ~kIndexMask;
        const std::uint64_t index = tag & kIndexMask;
        if (kind == kWake) {
            std::uint64_t value = 0;
            [[maybe_unused]] auto r = ::read(wake.get(), &value, sizeof value);
        } else if (kind == kDiscovery) {
            onDiscovery(now);
        } else if (kind == kCamera) {
            onCamera(static_cast<std::size_t>(index), now);
        } else if (kind == kTransfer) {
            onTransfer(index, now);
        }
    }

    void loop()
    {
        epoll_event events[64];
        int timeout = 0;
        while (!stopping.load()) {
            int n = ::epoll_wait(epoll.get(), events, 64, timeout);
            std::lock_guard lock(mutex);
            const auto now = Clock::now();
            // A failure inside one event (a socket that cannot be had) costs that packet, never the
            // emulator's thread: an exception escaping it would end the whole process.
            for (int i = 0; i < n; ++i) {
                try {
                    dispatch(events[i].data.u64, now);
                } catch (const std::exception&) {
                }
            }
            try {
                runTimers(Clock::now());
            } catch (const std::exception&) {
            }
            timeout = waitMs(Clock::now());
        }
    }

    void poke()
    {
        std::uint64_t one = 1;
        [[maybe_unused]] auto r = ::write(wake.get(), &one, sizeof one);
    }
};

Emulator::Emulator(Config config) : impl_(std::make_unique<Impl>(std::move(config))) {}

Emulator::~Emulator()
{
    stop();
}

void Emulator::start()
{
    if (impl_->started)
        return;
    try {
        impl_->open();
    } catch (...) {
        impl_->close();
        throw;
    }
    impl_->stopping = false;
    impl_->started = true;
    impl_->thread = std::thread([this] { impl_->loop(); });
}

void Emulator::stop()
{
    if (!impl_->started)
        return;
    impl_->stopping = true;
    impl_->poke();
    impl_->thread.join();
    std::lock_guard lock(impl_->mutex);
    impl_->close();
    impl_->started = false;
    impl_->changed.notify_all();
}

bool Emulator::running() const
{
    return impl_->started;
}

std::size_t Emulator::cameraCount() const
{
    return impl_->slots.size();
}

std::uint16_t Emulator::port(std::size_t camera) const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->slot(camera).port;
}

std::uint16_t Emulator::discoveryPort() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->discoveryPort;
}

std::size_t Emulator::find(std::uint32_t ip) const
{
    std::lock_guard lock(impl_->mutex);
    for (std::size_t i = 0; i < impl_->slots.size(); ++i)
        if (impl_->slots[i]->camera.config().ip == ip)
            return i;
    return impl_->slots.size();
}

std::uint16_t Emulator::reg(std::size_t camera, unsigned page, unsigned reg) const
{
    std::lock_guard lock(impl_->mutex);
    Camera& c = impl_->slot(camera).camera;
    c.answering(Clock::now()); // lets a finished update take effect
    return c.reg(page, reg);
}

void Emulator::setReg(std::size_t camera, unsigned page, unsigned reg, std::uint16_t value)
{
    std::lock_guard lock(impl_->mutex);
    impl_->slot(camera).camera.setReg(page, reg, value);
}

void Emulator::modify(std::size_t camera, const std::function<void(CameraConfig&)>& change)
{
    std::lock_guard lock(impl_->mutex);
    change(impl_->slot(camera).camera.config());
}

void Emulator::addFault(std::size_t camera, const FaultRule& rule)
{
    modify(camera, [&](CameraConfig& c) { c.faults.push_back(rule); });
}

void Emulator::clearFaults(std::size_t camera)
{
    modify(camera, [](CameraConfig& c) { c.faults.clear(); });
}

void Emulator::setSilent(std::size_t camera, bool silent)
{
    modify(camera, [&](CameraConfig& c) { c.silent = silent; });
}

void Emulator::setProtocol(std::size_t camera, Protocol protocol)
{
    modify(camera, [&](CameraConfig& c) { c.protocol = protocol; });
}

void Emulator::setDiscoveryReply(std::size_t camera, DiscoveryReply reply)
{
    modify(camera, [&](CameraConfig& c) { c.discovery = reply; });
}

void Emulator::setImage(std::size_t camera, const ImageParams& params)
{
    modify(camera, [&](CameraConfig& c) { c.image = params; });
}

void Emulator::setUpgrade(std::size_t camera, bool succeeds, unsigned silentMs)
{
    modify(camera, [&](CameraConfig& c) {
        c.upgradeSucceeds = succeeds;
        c.upgradeMs = silentMs;
    });
}

bool Emulator::updating(std::size_t camera) const
{
    std::lock_guard lock(impl_->mutex);
    Camera& c = impl_->slot(camera).camera;
    c.answering(Clock::now());
    return c.updating();
}

Bytes Emulator::upload(std::size_t camera) const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->slot(camera).camera.upload();
}

std::vector<RequestRecord> Emulator::requests() const
{
    std::lock_guard lock(impl_->mutex);
    std::vector<RequestRecord> out;
    out.reserve(impl_->log.size());
    for (const auto& r : impl_->log)
        out.push_back(*r);
    return out;
}

std::vector<RequestRecord> Emulator::requests(std::size_t camera) const
{
    auto all = requests();
    std::erase_if(all, [camera](const RequestRecord& r) { return r.camera != camera; });
    return all;
}

void Emulator::clearRequests()
{
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

bool Emulator::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(impl_->mutex);
    auto over = [](const RequestRecord& r) {
        return r.complete || r.ignored || r.abandoned || r.errorCode >= 0;
    };
    return impl_->changed.wait_for(lock, timeout, [&] {
        std::size_t count = 0;
        for (const auto& r : impl_->log)
            count += over(*r) ? 1 : 0;
        return count >= n;
    });
}

std::size_t Emulator::discoveryQueries() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->queries;
}

std::size_t Emulator::discoveryReplies(std::size_t camera) const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->slot(camera).discoveryReplies;
}

void Emulator::onRequest(std::function<void(const RequestRecord&)> callback)
{
    std::lock_guard lock(impl_->mutex);
    impl_->callback = std::move(callback);
}

} // namespace camsim
