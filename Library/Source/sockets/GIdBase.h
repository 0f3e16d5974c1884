// Root of the socket classes, start-up of the socket library, and the two value types that go with
// the sockets: a time-out in milliseconds and an IPv4 socket address.
#pragma once

#include "Sockets.h"
#include "pool.h"

#include <cstdint>
#include <string_view>

// Root of the socket object chain (GIdBase <- GIdComponent <- GIdDatagram <- GIdUDPBase <- GIdUDPClient).
class GIdBase {
public:
    GIdBase() = default;
    GIdBase(const GIdBase&) = delete;
    GIdBase& operator=(const GIdBase&) = delete;
    virtual ~GIdBase() = default;

    // Start-up of the socket library for the whole process: asks for version 2.2 when constructed and
    // cleans up when destroyed. One instance exists (Instance()); it is made during static
    // initialisation and at the latest by the first socket object, and outlives every socket object.
    // A failed start-up or another version granted raises GIdException "[GIdBase] WSAStartup failed!".
    class WinDllInit {
    public:
        explicit WinDllInit(int32_t major = 2, int32_t minor = 2);
        ~WinDllInit();
        WinDllInit(const WinDllInit&) = delete;
        WinDllInit& operator=(const WinDllInit&) = delete;

        static WinDllInit& Instance();

        int32_t major;
        int32_t minor;
    };
};

// A time-out built from milliseconds, as select takes it: seconds = ms / 1000, microseconds =
// (ms mod 1000) x 1000. 0 ms is a poll that does not wait.
class GIdTimeout : public platform::sock::TimeVal {
public:
    explicit GIdTimeout(uint32_t ms = 0) { SetMilliseconds(ms); }
    void SetMilliseconds(uint32_t ms);
    uint32_t GetMilliseconds() const;
};

// An IPv4 socket address (16 bytes: family, port and address in network byte order, eight zero
// bytes). A new address is AF_INET 255.255.255.255 port 0. Its text is the dotted address, a colon
// and the port.
class GIdAddress : public platform::sock::SockAddrIn {
public:
    GIdAddress();

    // kind 0: 255.255.255.255 and port 0; 1: 0.0.0.0; 2: 127.0.0.1; 3: 255.255.255.255 (kinds 1 to 3
    // keep the port); any other kind raises GIdEAddress "[GIdBase] bad address".
    void SetSpecial(int kind);
    // The dotted text as the address; a text that is no dotted address gives 255.255.255.255.
    void SetIp(const char* text);
    void SetIp(std::string_view text);
    // The port in host byte order.
    uint16_t GetPort() const;
    void SetPort(uint16_t port);
    // The address in network byte order.
    uint32_t GetIp() const { return sin_addr; }
    GPoolString GetIpText() const;
    // Dotted address, colon, decimal port: "255.255.255.255:0" for a new address.
    GPoolString ToString() const;
    platform::sock::SockAddr GetSockAddr() const;
    void SetSockAddr(const platform::sock::SockAddr& address);
};
