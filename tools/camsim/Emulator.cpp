// The emulator's event loop and discovery: the cameras' request sockets and the discovery socket on
// one thread under one lock; the transfers they start run in Transfers.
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
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "Tftp.h"
#include "Transfers.h"
#include "Udp.h"

namespace camsim {

namespace {

// Sized for the largest UDP payload, so a request is never cut short in the receive buffer.
constexpr std::size_t kMaxDatagram = 65536;

using udp::Fd;

// Tags of the epoll events: the kind in the top byte, an index or transfer id below it.
constexpr std::uint64_t kKindShift = 56;
// Each tag keeps the kind in bits 56..63 and the camera index or transfer id in the low 56 bits,
// so an id must stay below 2^56 or it would change the kind.
constexpr std::uint64_t kWake = 1ull << kKindShift;
constexpr std::uint64_t kDiscovery = 2ull << kKindShift;
constexpr std::uint64_t kCamera = 3ull << kKindShift;
constexpr std::uint64_t kTransfer = 4ull << kKindShift;
constexpr std::uint64_t kIndexMask = (1ull << kKindShift) - 1;

} // namespace

// Impl doubles as the Transfers host, so Transfers reaches cameras, registers its transfer sockets
// with epoll, and reports record changes through the overrides below.
struct Emulator::Impl final : Transfers::Host {
    struct Slot {
        explicit Slot(CameraConfig config) : camera(std::move(config)) {}
        Camera camera;
        Fd socket;
        std::uint16_t port = 0;
        // This counts replies produced for the camera, including those still waiting in the
        // outbox.
        std::size_t discoveryReplies = 0;
    };

    // Members are built in declaration order, so settings and outbox exist before transfers
    // receives references to them.
    explicit Impl(Config c) : settings(c.settings), transfers(settings, *this, outbox)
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
    // Atomic because stop() writes it from another thread without the mutex while loop() reads it.
    std::atomic<bool> stopping{false};
    bool started = false;

    // Held by the loop thread while it handles events and timers, and by every public accessor. It
    // therefore guards the cameras, the log, the callback and the counters together.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::shared_ptr<RequestRecord>> log;
    std::function<void(const RequestRecord&)> callback;
    std::size_t queries = 0;
    udp::Outbox outbox;
    Transfers transfers;

    // This is the bounds-checked lookup for the public API; the event paths index slots directly
    // with indices taken from their own tags.
    Slot& slot(std::size_t camera) const
    {
        if (camera >= slots.size())
            throw std::out_of_range("no camera " + std::to_string(camera));
        return *slots[camera];
    }

    // --- Transfers::Host ------------------------------------------------------------------------

    Camera& camera(std::size_t index) override { return slots[index]->camera; }
    // A transfer's socket is tagged with kTransfer | id, so dispatch() hands its readiness back to
    // transfers.onReadable(id).
    void watch(int fd, std::uint64_t id) override { watchTagged(fd, kTransfer | id); }
    void recordChanged() override { changed.notify_all(); }

    // --- sockets --------------------------------------------------------------------------------

    void watchTagged(int fd, std::uint64_t tag)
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
                throw std::runtime_error("two cameras on " + udp::addressText(c.ip, settings.tftpPort));
        }
        epoll = Fd(::epoll_create1(EPOLL_CLOEXEC));
        wake = Fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        if (!epoll || !wake)
            throw std::system_error(errno, std::generic_category(), "epoll");
        watchTagged(wake.get(), kWake);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            Slot& s = *slots[i];
            s.socket = udp::bind(s.camera.config().ip, settings.tftpPort, true);
            // The port is read back so that a requested port 0 becomes the real one reported by
            // port().
            s.port = udp::boundPort(s.socket);
            watchTagged(s.socket.get(), kCamera | i);
        }
        if (settings.discoveryBind) {
            discovery = udp::bind(*settings.discoveryBind, settings.discoveryPort, true);
            discoveryPort = udp::boundPort(discovery);
            watchTagged(discovery.get(), kDiscovery);
        }
    }

    void close()
    {
        // Transfers and queued outbox replies refer to camera socket descriptors (outbox.later
        // stores s.socket.get()), so they are dropped before those descriptors are closed and
        // could be reused.
        transfers.clear();
        outbox.clear();
        for (auto& s : slots)
            s->socket.reset();
        discovery.reset();
        wake.reset();
        epoll.reset();
    }

    // --- discovery ------------------------------------------------------------------------------

    void answerDiscovery(std::size_t camera, const sockaddr_in& to, Clock::time_point at,
                         Clock::time_point now)
    {
        Slot& s = *slots[camera];
        // A camera that is not answering (silent or away for an update) sends nothing and its
        // reply count stays unchanged.
        if (!s.camera.answering(now))
            return;
        for (auto& reply : s.camera.discoveryReplies()) {
            ++s.discoveryReplies;
            // A due time that has already arrived is sent at once; a later one is queued in the
            // outbox with the camera's own socket, so the reply still comes from that camera's
            // address and port.
            if (at <= now)
                udp::send(s.socket.get(), to, reply);
            else
                outbox.later(at, s.socket.get(), to, std::move(reply), 1);
        }
    }

    void onDiscovery(Clock::time_point now)
    {
        std::uint8_t buffer[512];
        sockaddr_in from{};
        // Drains every pending datagram, because the loop goes on until receive yields nothing;
        // anything that is not a discovery query is dropped.
        while (auto n = udp::receive(discovery.get(), buffer, from)) {
            if (!isDiscoveryQuery(buffer, *n))
                continue;
            ++queries;
            // Replies are staggered by camera index: with a gap of 2000 µs, camera 0 answers now
            // and camera 2 answers 4 ms later. The gap is widened to 64 bits before it is
            // multiplied.
            for (std::size_t i = 0; i < slots.size(); ++i)
                answerDiscovery(i, from,
                                now + std::chrono::microseconds(std::uint64_t{settings.discoveryGapUs} * i),
                                now);
        }
    }

    // --- requests -------------------------------------------------------------------------------

    void onCamera(std::size_t camera, Clock::time_point now)
    {
        // One 64 KiB buffer per thread is reused across calls instead of being placed on the stack
        // each time.
        static thread_local Bytes buffer(kMaxDatagram);
        Slot& s = *slots[camera];
        sockaddr_in from{};
        while (auto n = udp::receive(s.socket.get(), buffer, from)) {
            std::span<const std::uint8_t> packet(buffer.data(), *n);
            // A query sent directly to a camera's port is answered by that camera alone, with no
            // delay.
            if (isDiscoveryQuery(packet.data(), packet.size())) {
                ++queries;
                answerDiscovery(camera, from, now, now);
                continue;
            }
            // Datagrams that are neither a query nor a parseable request are ignored.
            if (auto request = tftp::parseRequest(packet))
                onRequest(camera, *request, from, now);
        }
    }

    void onRequest(std::size_t camera, const tftp::Request& request, const sockaddr_in& from,
                   Clock::time_point now)
    {
        // The record is logged and passed to the callback before serving starts. Transfers keeps
        // the shared pointer and fills in the outcome later, which is why the log stores shared
        // pointers.
        auto record = std::make_shared<RequestRecord>();
        record->camera = camera;
        record->opcode = request.opcode;
        record->fileName = request.fileName;
        record->mode = request.mode;
        record->clientIp = ntohl(from.sin_addr.s_addr);
        record->clientPort = ntohs(from.sin_port);
        record->time = now;
        record->blockSize = requestedBlockSize(request);
        log.push_back(record);
        if (callback)
            callback(*record);

        try {
            transfers.serve(camera, request, from, now, record);
        } catch (const std::exception&) {
            // No socket left for the transfer (descriptors used up) or no picture to be had: the
            // request goes unanswered rather than ending the emulator.
            record->ignored = true;
            // Wakes waitForRequests, which counts an ignored record as finished.
            changed.notify_all();
        }
    }

    // --- the loop -------------------------------------------------------------------------------

    void runTimers(Clock::time_point now)
    {
        outbox.flush(now);
        transfers.runTimers(now);
    }

    int waitMs(Clock::time_point now) const
    {
        // The deadline is chained: the outbox's next time is asked with now + 1 s as the fallback,
        // and transfers.next is asked with that result. The loop therefore wakes at least once a
        // second.
        const Clock::time_point next = transfers.next(outbox.next(now + std::chrono::seconds(1)));
        if (next <= now)
            return 0;
        // Rounding up keeps 0.3 ms left from becoming a 0 ms timeout, which would spin without
        // sleeping; it gives 1 ms instead.
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
    }

    void dispatch(std::uint64_t tag, Clock::time_point now)
    {
        const std::uint64_t kind = tag & ~kIndexMask;
        const std::uint64_t index = tag & kIndexMask;
        if (kind == kWake) {
            std::uint64_t value = 0;
            // Reading resets the eventfd counter so it stops being readable; the wake-up exists
            // only to end epoll_wait so that stopping is checked again.
            [[maybe_unused]] auto r = ::read(wake.get(), &value, sizeof value);
        } else if (kind == kDiscovery) {
            onDiscovery(now);
        } else if (kind == kCamera) {
            onCamera(static_cast<std::size_t>(index), now);
        } else if (kind == kTransfer) {
            transfers.onReadable(index, now);
        }
    }

    void loop()
    {
        epoll_event events[64];
        // Starting at 0 makes the first pass run the timers straight away.
        int timeout = 0;
        while (!stopping.load()) {
            int n = ::epoll_wait(epoll.get(), events, 64, timeout);
            // The lock is taken only after epoll_wait returns, so callers are not blocked while
            // the thread sleeps. If epoll_wait fails (n is -1), no events are dispatched but the
            // timers still run.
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
        // Writing to the eventfd makes it readable, which ends the loop's epoll_wait.
        [[maybe_unused]] auto r = ::write(wake.get(), &one, sizeof one);
    }
};

Emulator::Emulator(Config config) : impl_(std::make_unique<Impl>(std::move(config))) {}

Emulator::~Emulator()
{
    // Stopping here joins the thread before Impl, which the thread uses, is destroyed.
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
    // This is reset so that a start() after stop() runs the loop again.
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
    // Joining happens before the lock is taken, because the loop thread needs the same mutex to
    // finish its current pass.
    impl_->thread.join();
    std::lock_guard lock(impl_->mutex);
    impl_->close();
    impl_->started = false;
    // Wakes any waitForRequests caller so it can check its condition again after the shutdown.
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
    // The count of cameras doubles as "not found", matching what cameraCount() returns.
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
    // Every set* knob below goes through here, so all configuration changes happen under the same
    // lock as event handling.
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
    // Records are copied under the lock, so the caller gets a snapshot that later updates from
    // Transfers do not change.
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
        // An errorCode of 0 or above means an error reply was sent, which counts as a refused
        // request. Because the count comes from the current log, clearRequests() starts it over.
        return r.complete || r.ignored || r.abandoned || r.errorCode >= 0;
    };
    // The condition is checked again on each notify_all (from recordChanged, an ignored request,
    // or stop) until the timeout ends.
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
    // This counts queries that reached the discovery socket as well as those sent directly to a
    // camera's port.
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
    // The new callback applies to the next request the loop handles.
    impl_->callback = std::move(callback);
}

} // namespace camsim
