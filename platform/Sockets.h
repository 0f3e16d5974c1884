// Datagram socket calls in the shape the socket layer of the library expects, over POSIX sockets.
//
// The library was laid out for a socket API with a process start-up call, a per-thread last error
// number, fixed-size socket sets and a select with a seconds/microseconds time-out. This layer gives
// it exactly that on Linux:
//  - start-up only records the version asked for; clean-up forgets it;
//  - the last error number is errno as the failing call left it, kept per thread until the next
//    failure (successful calls do not clear it);
//  - every socket is made close-on-exec;
//  - receives report a datagram longer than the buffer as a failure with EMSGSIZE (the kernel would
//    silently truncate it; the truncation flag tells us the real length);
//  - connecting to 0.0.0.0 port 0 dissolves an association (the kernel's form of that is a connect
//    to an address of unspecified family);
//  - no call blocks but select and the one receive that says it waits (recvFromWaiting), each
//    bounded by a time-out.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::sock {

using Socket = int;
inline constexpr Socket kInvalidSocket = -1;
inline constexpr int kSocketError = -1;

// Address families, socket type, protocol, option and shutdown names.
inline constexpr std::uint16_t kAfUnspec = 0;
inline constexpr std::uint16_t kAfInet = 2;
inline constexpr int kSockDgram = 2;
inline constexpr int kIpProtoUdp = 17;
inline constexpr int kSolSocket = 1;
inline constexpr int kSoBroadcast = 6;
inline constexpr int kSdBoth = 2;

// IPv4 addresses in host byte order.
inline constexpr std::uint32_t kInAddrAny = 0x00000000u;
inline constexpr std::uint32_t kInAddrLoopback = 0x7f000001u;
inline constexpr std::uint32_t kInAddrBroadcast = 0xffffffffu;
// Result of inetAddr for a text that is no dotted address (the same bits as the broadcast address).
inline constexpr std::uint32_t kInAddrNone = 0xffffffffu;

// Error numbers the layer reports itself.
int errorMessageTooLong();
int errorInvalidArgument();
int errorNotSocket();
// The failure of a send or receive that would have to wait (the send buffer full, nothing received).
int errorWouldBlock();
// The failure of a wait that a signal broke off.
int errorInterrupted();
// The failure of a bind to a port that another socket holds.
int errorAddressInUse();
// True for the errors a datagram socket reports about a datagram it sent earlier, which the peer's
// side answered with an ICMP error (port unreachable: "connection refused"; host or network
// unreachable). They are held on the socket until a call reads them; that call did nothing wrong.
bool isPeerError(int error);

// Seconds and microseconds, as select takes them.
struct TimeVal {
    std::int32_t tv_sec;
    std::int32_t tv_usec;
};

// IPv4 socket address, 16 bytes:
//   +--------+--------+----------------+----------------------+
//   | family | port   | address        | 8 zero bytes         |
//   | 2, host| 2, net | 4, network     |                      |
//   +--------+--------+----------------+----------------------+
struct SockAddrIn {
    std::uint16_t sin_family;
    std::uint16_t sin_port;
    std::uint32_t sin_addr;
    std::uint8_t sin_zero[8];
};

// Generic socket address of the same 16 bytes.
struct SockAddr {
    std::uint16_t sa_family;
    std::uint8_t sa_data[14];
};
static_assert(sizeof(SockAddrIn) == 16 && sizeof(SockAddr) == 16);

// A set of up to 64 sockets.
inline constexpr unsigned kSetSize = 64;
struct FdSet {
    std::uint32_t fd_count;
    Socket fd_array[kSetSize];
};
void fdZero(FdSet& set);
// Adds the socket unless it is already there or the set is full.
void fdSet(Socket s, FdSet& set);
bool fdIsSet(Socket s, const FdSet& set);

// What start-up reports back: the version granted (low byte major, high byte minor) and the highest.
struct WsaData {
    std::uint16_t wVersion;
    std::uint16_t wHighVersion;
};
constexpr std::uint16_t makeVersion(std::uint8_t major, std::uint8_t minor)
{
    return static_cast<std::uint16_t>(major | (minor << 8));
}
constexpr std::uint8_t versionMajor(std::uint16_t v)
{
    return static_cast<std::uint8_t>(v & 0xff);
}
constexpr std::uint8_t versionMinor(std::uint16_t v)
{
    return static_cast<std::uint8_t>(v >> 8);
}

// Records the version asked for and grants it; returns 0 (there is nothing to start on Linux).
int startup(std::uint16_t version, WsaData* data);
// Forgets the version; returns 0, or kSocketError when start-up was not called.
int cleanup();
// The version recorded by start-up, 0 when not started.
std::uint16_t startedVersion();

// Last error number of this thread (errno of the last failing call of this layer).
int lastError();
void setLastError(int error);

// A new socket, close-on-exec; kInvalidSocket on failure.
Socket socket(int family, int type, int protocol);
int shutdown(Socket s, int how);
int closeSocket(Socket s);

// Waits until a socket of the read set can be read or one of the write set written, at most the
// time-out (null: no limit; zero: poll). The sets are reduced to the ready sockets. Returns the
// count of ready sockets, 0 on time-out, kSocketError on failure. nfds is ignored.
int select(int nfds, FdSet* readSet, FdSet* writeSet, FdSet* exceptSet, const TimeVal* timeout);

int setSockOpt(Socket s, int level, int name, const void* value, int length);
int getSockOpt(Socket s, int level, int name, void* value, int* length);

// One datagram; returns the count sent or kSocketError.
int sendTo(Socket s, const void* data, int length, int flags, const SockAddr* to, int toLength);
int send(Socket s, const void* data, int length, int flags);

// One datagram of at most size bytes; a longer one fails with errorMessageTooLong() and is consumed.
// from/fromLength may be null. Returns the count received (0 for an empty datagram) or kSocketError.
int recvFrom(Socket s, void* buffer, int size, int flags, SockAddr* from, int* fromLength);
int recv(Socket s, void* buffer, int size, int flags);
// As recvFrom, but waits for a datagram up to the socket's receive time-out (setReceiveTimeout);
// fails with errorWouldBlock() when the time runs out, errorInterrupted() when a signal came. The
// kernel ends such a wait late rather than early, by up to an eighth of the time-out and a tick of
// its clock: callers that need the time-out exact arm a shorter one and wait out the rest in select.
int recvFromWaiting(Socket s, void* buffer, int size, SockAddr* from, int* fromLength);
// The time-out of recvFromWaiting on this socket, in milliseconds; 0 waits without limit.
int setReceiveTimeout(Socket s, std::uint32_t ms);

// Associates a datagram socket with a peer; family AF_INET with address 0.0.0.0 and port 0, or
// family unspecified, dissolves the association instead.
int connect(Socket s, const SockAddr* to, int toLength);
int bind(Socket s, const SockAddr* local, int localLength);
int getSockName(Socket s, SockAddr* local, int* localLength);
// The local port of an IPv4 socket in host byte order; 0 while it has none, or when it cannot be read
// (then the last error tells why).
std::uint16_t localPort(Socket s);

// Local ports first .. last, both included.
struct PortRange {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    bool operator==(const PortRange&) const = default;
};
// The kernel's default range for local ports that it chooses itself.
inline constexpr PortRange kDefaultEphemeralPorts{32768, 60999};
// The range from which this network namespace's kernel chooses local ports itself
// (/proc/sys/net/ipv4/ip_local_port_range); kDefaultEphemeralPorts when that cannot be read.
PortRange ephemeralPortRange();
// The ports that the kernel never chooses itself (/proc/sys/net/ipv4/ip_local_reserved_ports);
// none when that cannot be read.
std::vector<PortRange> reservedPorts();
// The text of ip_local_port_range: two ports, first and last, apart by blanks ("32768\t60999\n").
// kDefaultEphemeralPorts unless it holds exactly two ports from 1 to 65535 with first <= last.
PortRange parsePortRange(std::string_view text);
// The text of ip_local_reserved_ports: ports and ranges apart by commas ("8080,48270-48279\n"), an
// empty text for none. Parsing stops at the first entry that is no port or ascending range; the
// entries before it are kept.
std::vector<PortRange> parsePortList(std::string_view text);

// Dotted text (four decimal parts 0..255, leading zeros allowed, so 192.168.001.010 is 192.168.1.10)
// to an address in network byte order; kInAddrNone when the text is no dotted address.
std::uint32_t inetAddr(const char* text);
// Address in network byte order to dotted text (a per-thread buffer, valid until the next call).
const char* inetNtoa(std::uint32_t address);

// Byte order between host and network (big-endian).
std::uint16_t hostToNet16(std::uint16_t v);
std::uint16_t netToHost16(std::uint16_t v);
std::uint32_t hostToNet32(std::uint32_t v);
std::uint32_t netToHost32(std::uint32_t v);

} // namespace platform::sock
