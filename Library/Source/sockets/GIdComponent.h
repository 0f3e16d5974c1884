// Socket objects: the socket handle with select-bounded waits and resets (GIdComponent), and the
// component that makes its socket an IPv4 UDP socket (GIdDatagram).
#pragma once

#include "GIdBase.h"

#include <string_view>

// Owns one socket (or none) and the two socket sets its waits use. Every send and receive of the
// classes above waits here first, bounded by a time-out.
class GIdComponent : public GIdBase {
public:
    GIdComponent();
    ~GIdComponent() override;

    // Empties both sets, closes the socket and creates a new one (a new local port; any association
    // with a peer is gone).
    virtual void Reset();
    // Replaces the socket by a new one bound to 0.0.0.0 and the local port (0: one the kernel
    // chooses), made and bound while the old socket still holds its own port, so that the two never
    // share one; then closes the old one. Returns 0, or the bind's error number (also the last error)
    // with the old socket kept. When no new socket can be had the old one stays and the
    // GIdDatagram::CreateSock failure is raised.
    int Renew(uint16_t port);
    // Makes the socket; nothing here, the datagram component makes a UDP socket.
    virtual void CreateSock() {}
    // Waits until the socket can be written (forSend) or read, at most the time-out. Raises
    // GIdException "[GIdComponent] invalid socket" without a socket, GIdETimeout
    // "[GIdComponent] SEND Timeout" / "[GIdComponent] RECEIVE Timeout" when the time runs out.
    // Returns the time-out as the wait left it. While waitDeferred is set (by the sends and receives
    // of GIdUDPBase, which make the wait themselves where it is needed), it only checks the socket.
    virtual GIdTimeout Select(bool forSend, GIdTimeout timeout);

    // Shuts the socket down in both directions and closes it; nothing without a socket.
    void CloseSocket();
    static void CloseHandle(platform::sock::Socket handle);
    platform::sock::Socket GetSocket() const { return sock; }

    // GIdException with the text, the last socket error number and flag 0.
    [[noreturn]] static void ThrowSocketError(std::string_view text);
    // GIdException with the text, the code and flag 0.
    [[noreturn]] static void ThrowError(std::string_view text, int32_t code);
    // kind 0: GIdEBroadcast "broadcast failed"; 1: GIdETimeout with the text; 2: GIdEClosedGracefully;
    // any other kind as ThrowSocketError.
    [[noreturn]] static void ThrowByKind(int kind, std::string_view text);

protected:
    platform::sock::Socket sock = platform::sock::kInvalidSocket;
    bool waitDeferred = false;
    // The receive time-out set on the socket for its waiting receives, 0 while none is.
    uint32_t armedReceiveMs = 0;
    platform::sock::FdSet readSet{};
    platform::sock::FdSet writeSet{};
};

// A component whose socket is an IPv4 UDP socket, made by the constructor.
class GIdDatagram : public GIdComponent {
public:
    // Raises GIdException "[GIdDatagram] CreateSock() failed" when no socket can be made.
    GIdDatagram();
    void CreateSock() override;
};
