// Root of the camera client: the register link over a pool of TFTP clients and its transfer hooks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class GStream;
template <class T> class GIdTFTPClientUse;

// Process-wide hooks that an embedding program may install; all null at start. Every argument is
// the client's user id followed by the values named.
using KestroRegisterHook = void (*)(std::int32_t userId, std::int32_t reg, std::int32_t value);
using KestroPacketHook = void (*)(std::int32_t userId, std::int32_t block, std::int32_t size);
using KestroNotifyHook = void (*)(std::int32_t userId, std::int32_t value);

extern KestroRegisterHook RegisterSetHook; // after every RegisterSet that did not fail
extern KestroRegisterHook RegisterGetHook; // after every RegisterGet, with the value returned
extern KestroPacketHook PacketHook;        // from OnPacket
extern KestroNotifyHook NotifyHook;        // from OnNotify

// Texts copied into every synthesised JPEG header: Make, Model, Software and the rights notice.
// Each client's constructor empties them; nothing fills them.
struct ImageMetadataTextsType {
    char make[64];
    char model[32];
    char software[64];
    char copyright[64];
};
extern ImageMetadataTextsType ImageMetadataTexts;

// Register link to one camera. Under the newer protocol a register access is one TFTP read whose
// file name carries the command; under the older one a write is a TFTP write of "reg_set" and a read
// a write of "reg_sset" followed by a read of "reg_get". Register 127 selects the page.
class KestroClientBase {
public:
    using TftpClient = GIdTFTPClientUse<KestroClientBase>;

    // The pool of TFTP clients bound to the camera's port 69, used in turn: every transfer first
    // advances to the next client, so a new pool's first transfer runs on client 1.
    class Client {
    public:
        Client(KestroClientBase* owner, unsigned count);
        ~Client();
        Client(const Client&) = delete;
        Client& operator=(const Client&) = delete;

        void SetHost(const std::string& host);
        const std::string& Host() const { return host; }
        unsigned Timeout() const { return timeout; }
        unsigned Retries() const { return retries; }
        void SetTimeout(unsigned ms);
        void SetBlockSize(std::uint32_t n);
        std::uint32_t BlockSize() const { return blockSize; }

        // TFTP read of name into stream, or write of stream under name, on the next pool client.
        void Get(std::string_view name, GStream& stream);
        void Put(GStream& stream, const std::string& name);

        TftpClient& At(unsigned i);
        TftpClient& Current();
        unsigned Count() const { return static_cast<unsigned>(clients.size()); }
        unsigned Index() const { return index; }
        void NextClient();

    private:
        KestroClientBase* owner;
        std::uint32_t blockSize = 1450;
        unsigned count;
        unsigned index = 0;
        unsigned port = 69;
        unsigned timeout = 500;
        unsigned retries = 3;
        std::string host = "127.0.0.1";
        std::vector<std::unique_ptr<TftpClient>> clients;
    };

    KestroClientBase(std::int32_t userId, unsigned clientCount);
    KestroClientBase(const KestroClientBase&) = delete;
    KestroClientBase& operator=(const KestroClientBase&) = delete;

    // Transfer hooks; direction 0 is a TFTP read, 1 a write. Empty here except OnPacket and OnNotify,
    // which forward to the process-wide hooks.
    virtual void OnTransferBegin(std::uint8_t direction);
    virtual void OnConnected(std::uint8_t direction);
    virtual void OnWork(std::uint8_t direction, std::uint32_t block, std::uint32_t bytes);
    virtual void OnTransferEnd(std::uint8_t direction);
    virtual void OnPacket(std::uint32_t block, std::uint32_t size);
    virtual void OnNotify(std::int32_t value);
    virtual ~KestroClientBase();

    // Re-points the pool at another camera (dotted IPv4 text) when the text differs; protocol, page
    // and block size stay as the last identification left them.
    void SetHost(const std::string& host);
    std::string GetHost() const;

    // What an identification chose for the camera it identified: the register protocol (1 the older,
    // 0 the newer) and the TFTP block size of every transfer. A program that works on several
    // cameras keeps each camera's own and puts it back before it accesses that camera's registers
    // without identifying it again.
    struct Link {
        std::uint8_t oldProtocol = 1;
        std::uint32_t blockSize = 1450;
        bool operator==(const Link&) const = default;
    };
    Link GetLink() const { return {oldProtocol, blockSize}; }
    // Takes the protocol and the block size, which the pool clients apply from the next transfer on;
    // sends nothing.
    void SetLink(const Link& link);
    void SetPage(std::int32_t p);
    void SetTimeout(unsigned ms);

    // Writes one 16-bit register of the current page; values above 65535 (negative ones too) are
    // refused with EVKParameterOutOfRange before anything is sent.
    void RegisterSet(std::uint8_t reg, std::int32_t value);
    // Reads one 16-bit register of the current page (high byte first; missing bytes count as 0).
    std::uint32_t RegisterGet(std::uint8_t reg);

    // Mark of the last step the client reached, such as "[KestroClientBase] RegisterSet.1".
    std::string trace;

protected:
    // Register 127 of every page is the link's page register: a parameter whose register works out
    // to it would select another page instead of reaching the camera (under the newer protocol
    // nothing would be sent and every later request would name that page). A parameter accessor
    // whose registers first to last on a page are computed passes them here before it sends
    // anything; a range that takes in 127 or leaves 0 to 255 is refused with EVKException.
    static void RequireParameterRegisters(const char* accessor, std::int32_t onPage, long first, long last);
    // The same for one register, returned as the link takes it.
    static std::uint8_t ParameterRegister(const char* accessor, std::int32_t onPage, long reg);

    std::int32_t userId;
    std::unique_ptr<Client> pool;
    std::uint8_t oldProtocol = 1;
    std::int32_t page = 0;
    std::uint32_t blockSize = 1450;
    std::int32_t sensorIndex = 0;
};
