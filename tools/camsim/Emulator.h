// The camera network in one process: every camera's TFTP server and the discovery responder, driven by
// one thread, with a log of requests and fault knobs that tests can read and turn while it runs.
//
// Use:
//   camsim::Config config = camsim::Config::parse(text);   // or build it: config.add(camera)
//   camsim::Emulator emu(config);
//   emu.start();          // binds every camera's address (port settings.tftpPort, 69 by default) and,
//                         // unless settings.discoveryBind is nullopt, the discovery socket
//                         // (0.0.0.0:69 by default, SO_REUSEADDR beside the cameras' sockets);
//                         // throws std::runtime_error when a socket cannot be bound
//   ... talk to the cameras, read emu.requests(), emu.reg(0, 3, 119), emu.addFault(0, rule) ...
//   emu.stop();           // also done by the destructor
//
// The caller makes sure every camera address exists: any 127.x.y.z works on loopback; other
// addresses must be on an interface of the namespace. Sockets belong to the namespace of the thread
// that calls start(), and so does the emulator's own thread. Discovery: a query (broadcast or
// unicast) that reaches the discovery socket is answered by every camera, each from its own address
// and port; a query sent straight to one camera's TFTP port is answered by that camera alone. For a
// broadcast from the same private namespace see BroadcastRoute.h; across namespaces, scripts/lab.
//
// Transfers follow RFC 1350 with the options "blksize" and "tsize" (RFC 2347 to 2349): a request
// with options gets an OACK ("blksize" first), one without goes straight to DATA 1 / ACK 0 with
// 512-byte blocks; every transfer has a port of its own; data are octets whatever the mode; the
// server resends its last packet after settings.retransmitMs of silence and on a repeated ACK.
//
// Every member function is safe to call from any thread while the emulator runs, except from the
// onRequest callback and the modify function, which run under the emulator's lock. Cameras are
// addressed by their index in the configuration.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Camera.h"
#include "Config.h"
#include "RequestRecord.h"

namespace camsim {

class Emulator {
public:
    explicit Emulator(Config config);
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void start();
    void stop();
    bool running() const;

    std::size_t cameraCount() const;
    // The port a camera's TFTP server listens on, and that of the discovery socket (useful when the
    // settings ask for ephemeral ports). Valid after start().
    std::uint16_t port(std::size_t camera) const;
    std::uint16_t discoveryPort() const;
    // Index of the camera with this address (host order), or cameraCount() when there is none.
    std::size_t find(std::uint32_t ip) const;

    // Registers: read and set one register of a page (as the camera sees it right now).
    std::uint16_t reg(std::size_t camera, unsigned page, unsigned reg) const;
    void setReg(std::size_t camera, unsigned page, unsigned reg, std::uint16_t value);

    // Fault knobs and settings at run time.
    void addFault(std::size_t camera, const FaultRule& rule);
    void clearFaults(std::size_t camera);
    void setSilent(std::size_t camera, bool silent);
    void setProtocol(std::size_t camera, Protocol protocol);
    void setDiscoveryReply(std::size_t camera, DiscoveryReply reply);
    void setImage(std::size_t camera, const ImageParams& params);
    void setUpgrade(std::size_t camera, bool succeeds, unsigned silentMs);
    // Any other change of a camera's configuration, made under the emulator's lock. Register
    // defaults are not recomputed (use setReg for registers) and the sockets stay where they are
    // (a new ip takes effect in discovery replies only).
    void modify(std::size_t camera, const std::function<void(CameraConfig&)>& change);

    // True while the camera is away for an update.
    bool updating(std::size_t camera) const;
    // The bytes of the camera's last complete "j_set" upload.
    Bytes upload(std::size_t camera) const;

    // The request log.
    std::vector<RequestRecord> requests() const;
    std::vector<RequestRecord> requests(std::size_t camera) const;
    void clearRequests();
    // Waits until the log holds at least n records whose transfer is over (complete, refused,
    // ignored or abandoned); false after the time-out.
    bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;
    // Discovery queries received so far, and replies a camera sent.
    std::size_t discoveryQueries() const;
    std::size_t discoveryReplies(std::size_t camera) const;

    // Called on the emulator's thread for every request as it arrives (for the program's log).
    void onRequest(std::function<void(const RequestRecord&)> callback);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace camsim
