// The register link: register read and write over a pool of TFTP clients, in both camera protocols.
#include "KestroClientBase.h"

#include <charconv>
#include <cstring>
#include <new>
#include <string_view>

#include "Clock.h"
#include "EVKException.h"
#include "GIdTFTPClientUse.h"
#include "GMemoryStream.h"
#include "GUtil.h"

KestroRegisterHook RegisterSetHook = nullptr;
KestroRegisterHook RegisterGetHook = nullptr;
KestroPacketHook PacketHook = nullptr;
KestroNotifyHook NotifyHook = nullptr;
ImageMetadataTextsType ImageMetadataTexts = {};

namespace {

constexpr std::uint8_t kPageRegister = 127;

// A register command's file name under the newer protocol, "getreg?page=P;reg=R;" or
// "setreg?page=P;reg=R;val=V;" with the numbers in decimal, made in a buffer of its own (the
// longest, with a page of ten digits, has 41 characters).
class RegisterCommand {
public:
    // Builds the command head, for example verb "getreg", page 2, register 5 gives
    // "getreg?page=2;reg=5;".
    RegisterCommand(std::string_view verb, std::uint32_t page, std::uint32_t reg)
    {
        Put(verb);
        Put("?page=");
        Put(page);
        Put(";reg=");
        Put(reg);
        Put(";");
    }
    // Appends after the head's closing ";", so page 3, register 78, value 1 reads
    // "setreg?page=3;reg=78;val=1;". It returns *this so the call chains on the temporary.
    RegisterCommand& Value(std::uint32_t value)
    {
        Put("val=");
        Put(value);
        Put(";");
        return *this;
    }
    // The view points into this object's own buffer. In RegisterSet and RegisterGet the temporary
    // lives to the end of the full expression, so the view outlasts the pool->Get call.
    std::string_view Text() const { return {text, size}; }

private:
    void Put(std::string_view part)
    {
        // There is no room check here; the 64-character buffer is larger than the 41 characters of
        // the longest command.
        std::memcpy(text + size, part.data(), part.size());
        size += part.size();
    }
    void Put(std::uint32_t value)
    {
        // to_chars writes decimal digits from the current end and returns a pointer past the last
        // one, which becomes the new size. After "getreg?page=" the size is 12; page 3 writes one
        // digit, so the size becomes 13.
        size = static_cast<std::size_t>(std::to_chars(text + size, text + sizeof text, value).ptr - text);
    }

    char text[64];
    std::size_t size = 0;
};

} // namespace

// ---------------------------------------------------------------------------------------------------
// The pool

KestroClientBase::Client::Client(KestroClientBase* poolOwner, unsigned clientCount)
    : owner(poolOwner), count(clientCount == 0 ? 4 : clientCount)
{
    clients.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        auto client = std::make_unique<TftpClient>(owner);
        client->SetBlockSize(blockSize);
        client->SetTimeout(static_cast<int>(timeout));
        client->SetMaxTimeouts(retries);
        client->SetHost(host);
        client->SetPort(static_cast<std::uint16_t>(port));
        clients.push_back(std::move(client));
    }
}

KestroClientBase::Client::~Client() = default;

void KestroClientBase::Client::SetHost(const std::string& text)
{
    // An unchanged host leaves the clients untouched.
    if (text == host)
        return;
    for (auto& client : clients)
        client->SetHost(text);
    host = text;
}

void KestroClientBase::Client::SetTimeout(unsigned ms)
{
    for (auto& client : clients)
        client->SetTimeout(static_cast<int>(ms));
    timeout = ms;
}

void KestroClientBase::Client::SetBlockSize(std::uint32_t n)
{
    blockSize = n;
    for (auto& client : clients)
        client->SetBlockSize(n);
}

void KestroClientBase::Client::Get(std::string_view name, GStream& stream)
{
    // The pool advances before each transfer, so with 4 clients successive transfers run on
    // clients 1, 2, 3, 0. With one client the index stays 0.
    NextClient();
    clients[index]->Get(name, stream);
}

void KestroClientBase::Client::Put(GStream& stream, const std::string& name)
{
    NextClient();
    clients[index]->Put(stream, name);
}

// vector::at throws std::out_of_range for an index past the pool; Current indexes without a check.
KestroClientBase::TftpClient& KestroClientBase::Client::At(unsigned i)
{
    return *clients.at(i);
}

KestroClientBase::TftpClient& KestroClientBase::Client::Current()
{
    return *clients[index];
}

void KestroClientBase::Client::NextClient()
{
    ++index;
    if (index == clients.size())
        index = 0;
}

// ---------------------------------------------------------------------------------------------------
// The link

KestroClientBase::KestroClientBase(std::int32_t id, unsigned clientCount)
    : trace("[KestroClientBase] KestroClientBase.0"), userId(id)
{
    // Clearing the first character empties each text. The texts are process-wide, so constructing
    // any client empties them for all.
    ImageMetadataTexts.make[0] = 0;
    ImageMetadataTexts.model[0] = 0;
    ImageMetadataTexts.software[0] = 0;
    ImageMetadataTexts.copyright[0] = 0;
    // The pool must exist before the loop, which binds every pool client's events to this object's
    // handlers. This runs during construction, before any derived part of the object exists.
    pool = std::make_unique<Client>(this, clientCount);
    for (unsigned i = 0; i < pool->Count(); ++i) {
        TftpClient& client = pool->At(i);
        client.SetOnTransferBegin(&KestroClientBase::OnTransferBegin);
        client.SetOnConnected(&KestroClientBase::OnConnected);
        client.SetOnWork(&KestroClientBase::OnWork);
        client.SetOnTransferEnd(&KestroClientBase::OnTransferEnd);
        client.SetOnPacket(&KestroClientBase::OnPacket);
    }
    trace = "[KestroClientBase] KestroClientBase.F";
}

KestroClientBase::~KestroClientBase() = default;

void KestroClientBase::OnTransferBegin(std::uint8_t) {}
void KestroClientBase::OnConnected(std::uint8_t) {}
void KestroClientBase::OnWork(std::uint8_t, std::uint32_t, std::uint32_t) {}
void KestroClientBase::OnTransferEnd(std::uint8_t) {}

void KestroClientBase::OnPacket(std::uint32_t block, std::uint32_t size)
{
    // Both values are cast to signed 32-bit, so values above 2147483647 arrive negative.
    if (PacketHook)
        PacketHook(userId, static_cast<std::int32_t>(block), static_cast<std::int32_t>(size));
}

void KestroClientBase::OnNotify(std::int32_t value)
{
    if (NotifyHook)
        NotifyHook(userId, value);
}

void KestroClientBase::SetHost(const std::string& text)
{
    if (text == pool->Host())
        return;
    // The link's block size is reapplied before the new host is taken, so transfers to that camera
    // use it.
    pool->SetBlockSize(blockSize);
    pool->SetHost(text);
}

std::string KestroClientBase::GetHost() const
{
    return pool->Host();
}

void KestroClientBase::SetLink(const Link& link)
{
    // The page is left as it was, and nothing is sent until the next register access.
    oldProtocol = link.oldProtocol;
    blockSize = link.blockSize;
    pool->SetBlockSize(blockSize);
}

void KestroClientBase::SetPage(std::int32_t p)
{
    page = p;
    // RegisterSet also records the page. Under the older protocol it sends a reg_set for register
    // 127; under the newer one it sends nothing, and later commands carry the page.
    RegisterSet(kPageRegister, p);
}

void KestroClientBase::RequireParameterRegisters(const char* accessor, std::int32_t onPage, long first,
                                                 long last)
{
    // Example: first 120 and last 130 pass this check but take in 127 and are refused below. The
    // same holds for the full range 0 to 255.
    if (first < 0 || last > 255 || first > last)
        throw EVKException(formatText("[SDK] %s() registers %ld to %ld of page %d do not exist", accessor,
                                      first, last, onPage));
    if (first <= kPageRegister && kPageRegister <= last)
        throw EVKException(formatText("[SDK] %s() would write register 127 of page %d, which selects the "
                                      "page; nothing is written",
                                      accessor, onPage));
}

std::uint8_t KestroClientBase::ParameterRegister(const char* accessor, std::int32_t onPage, long reg)
{
    RequireParameterRegisters(accessor, onPage, reg, reg);
    // The check above limits reg to 0 through 255, so the narrowing keeps its value.
    return static_cast<std::uint8_t>(reg);
}

void KestroClientBase::SetTimeout(unsigned ms)
{
    pool->SetTimeout(ms);
}

void KestroClientBase::RegisterSet(std::uint8_t reg, std::int32_t value)
{
    // Negative values become large unsigned ones, for example -1 becomes 4294967295, so they fail
    // the same test.
    if (static_cast<std::uint32_t>(value) > 65535)
        throw EVKParameterOutOfRange("register value must be less then 65536");
    trace = "[KestroClientBase] RegisterSet.0";
    // The page is recorded before the substitution below, from the value as the caller gave it.
    if (reg == kPageRegister)
        page = value;
    // the camera takes 0 in page 3 register 78 badly; 1 is what it gets instead
    if (page == 3 && reg == 78 && value == 0)
        value = 1;
    trace = "[KestroClientBase] RegisterSet.1";
    try {
        GExternalAllocateStream stream;
        if (oldProtocol) {
            // reg_set carries: register, value high byte, value low byte
            const std::uint8_t bytes[3] = {reg, static_cast<std::uint8_t>(value >> 8),
                                           static_cast<std::uint8_t>(value & 0xFF)};
            // For example, value 0x1234 to register 5 writes the bytes 5, 0x12, 0x34.
            stream.Write(bytes, sizeof bytes);
            // The stream is rewound so the write sends from its first byte.
            stream.SetPosition(0);
            trace = "[KestroClientBase] RegisterSet.12";
            pool->Put(stream, "reg_set");
            trace = "[KestroClientBase] RegisterSet.13";
        } else {
            trace = "[KestroClientBase] RegisterSet.21";
            // A page select is not sent here; the new page only changes the page named in later
            // commands.
            if (reg != kPageRegister) {
                pool->Get(RegisterCommand("setreg", static_cast<std::uint32_t>(page), reg)
                              .Value(static_cast<std::uint32_t>(value))
                              .Text(),
                          stream);
            }
            trace = "[KestroClientBase] RegisterSet.22";
        }
    } catch (const std::bad_alloc&) {
        trace = "[KestroClientBase] RegisterSet.mem";
        // After a failed allocation the client waits 100 ms and then rethrows the same
        // std::bad_alloc.
        platform::clock().sleep(100);
        throw;
    }
    // The hook receives the value actually sent, so a 0 written to page 3 register 78 is reported
    // as 1.
    if (RegisterSetHook)
        RegisterSetHook(userId, reg, value);
    trace = "[KestroClientBase] RegisterSet.F";
}

std::uint32_t KestroClientBase::RegisterGet(std::uint8_t reg)
{
    trace = "[KestroClientBase] RegisterGet.0";
    trace = "[KestroClientBase] RegisterGet.1";
    GExternalAllocateStream stream;
    if (oldProtocol) {
        // The request is a single byte naming the register.
        stream.Write(&reg, 1);
        stream.SetPosition(0);
        trace = "[KestroClientBase] RegisterGet.12";
        pool->Put(stream, "reg_sset");
        // The stream is emptied so the reg_get reply does not follow the request byte.
        stream.SetSize(0);
        trace = "[KestroClientBase] RegisterGet.13";
        pool->Get("reg_get", stream);
        trace = "[KestroClientBase] RegisterGet.14";
    } else {
        trace = "[KestroClientBase] RegisterGet.21";
        pool->Get(RegisterCommand("getreg", static_cast<std::uint32_t>(page), reg).Text(), stream);
        trace = "[KestroClientBase] RegisterGet.22";
    }
    // two bytes, high first; a short reply counts its missing bytes as 0
    std::uint8_t bytes[2] = {0, 0};
    // Rewind to the start, because the transfer left the position at the reply's end.
    stream.SetPosition(0);
    stream.Read(bytes, 2);
    // For example, the bytes 0x12 and 0x34 give 4660. A single-byte reply 0x05 gives 1280.
    const std::uint32_t value = bytes[0] * 256u + bytes[1];
    if (RegisterGetHook)
        RegisterGetHook(userId, reg, static_cast<std::int32_t>(value));
    trace = "[KestroClientBase] RegisterGet.F";
    return value;
}
