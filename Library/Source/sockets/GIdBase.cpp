// Socket library start-up, time-outs and IPv4 socket addresses.
#include "GIdBase.h"

#include "GException.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace ps = platform::sock;

GIdBase::WinDllInit::WinDllInit(int32_t majorVersion, int32_t minorVersion)
    : major(majorVersion), minor(minorVersion)
{
    ps::WsaData data{};
    const std::uint16_t asked =
        ps::makeVersion(static_cast<std::uint8_t>(major), static_cast<std::uint8_t>(minor));
    // The version word is built from the two numbers, 2.2 by default.
    if (ps::startup(asked, &data) != 0)
        throw GIdException("[GIdBase] WSAStartup failed!", ps::lastError(), 0);
    // Start-up can succeed yet grant another version; the library is cleaned up before raising so
    // that this successful start-up still gets its matching cleanup.
    if (ps::versionMajor(data.wVersion) != ps::versionMajor(asked) ||
        ps::versionMinor(data.wVersion) != ps::versionMinor(asked)) {
        ps::cleanup();
        throw GIdException("[GIdBase] WSAStartup failed!", ps::lastError(), 0);
    }
}

GIdBase::WinDllInit::~WinDllInit()
{
    ps::cleanup();
}

GIdBase::WinDllInit& GIdBase::WinDllInit::Instance()
{
    // A function-local static is made once on first call, even when several threads call at the
    // same time, and is destroyed at exit.
    static WinDllInit instance;
    return instance;
}

namespace {
// Starts the socket library during static initialisation, before any socket object of main().
[[maybe_unused]] const GIdBase::WinDllInit& gStartup = GIdBase::WinDllInit::Instance();
} // namespace

void GIdTimeout::SetMilliseconds(uint32_t ms)
{
    // 2500 ms gives tv_sec 2 and tv_usec 500000, and GetMilliseconds turns that back into 2500.
    tv_sec = static_cast<int32_t>(ms / 1000);
    tv_usec = static_cast<int32_t>((ms % 1000) * 1000);
}

uint32_t GIdTimeout::GetMilliseconds() const
{
    return static_cast<uint32_t>(tv_sec) * 1000u + static_cast<uint32_t>(tv_usec) / 1000u;
}

// The zero-initialised base leaves port 0 and the padding bytes zero.
GIdAddress::GIdAddress() : platform::sock::SockAddrIn{}
{
    sin_family = ps::kAfInet;
    sin_addr = ps::hostToNet32(ps::kInAddrBroadcast);
}

void GIdAddress::SetSpecial(int kind)
{
    switch (kind) {
    case 0:
        sin_addr = ps::hostToNet32(ps::kInAddrBroadcast);
        // Kind 0 is the only kind that also resets the port.
        sin_port = 0;
        break;
    case 1:
        sin_addr = ps::hostToNet32(ps::kInAddrAny);
        break;
    case 2:
        sin_addr = ps::hostToNet32(ps::kInAddrLoopback);
        break;
    case 3:
        sin_addr = ps::hostToNet32(ps::kInAddrBroadcast);
        break;
    default:
        throw GIdEAddress();
    }
}

void GIdAddress::SetIp(const char* text)
{
    sin_addr = ps::inetAddr(text);
}

void GIdAddress::SetIp(std::string_view text)
{
    // The copy adds the terminator that the C-string overload needs, since a string_view need not
    // end in one.
    SetIp(std::string(text).c_str());
}

uint16_t GIdAddress::GetPort() const
{
    return ps::netToHost16(sin_port);
}

void GIdAddress::SetPort(uint16_t port)
{
    sin_port = ps::hostToNet16(port);
}

GPoolString GIdAddress::GetIpText() const
{
    return GPoolString(ps::inetNtoa(sin_addr));
}

GPoolString GIdAddress::ToString() const
{
    char port[8];
    // Eight bytes hold the longest port, "65535", and its terminator.
    std::snprintf(port, sizeof port, "%u", static_cast<unsigned>(GetPort()));
    GPoolString text = GetIpText();
    text += ':';
    text += port;
    return text;
}

ps::SockAddr GIdAddress::GetSockAddr() const
{
    ps::SockAddr out{};
    const ps::SockAddrIn& in = *this;
    // The bytes are copied rather than one structure being read through the other's type.
    std::memcpy(&out, &in, sizeof out);
    return out;
}

void GIdAddress::SetSockAddr(const ps::SockAddr& address)
{
    ps::SockAddrIn& in = *this;
    std::memcpy(&in, &address, sizeof in);
}
