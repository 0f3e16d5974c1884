// TFTP client: settings, hooks, and the building and parsing of packets in the packet buffer.
#include "GIdTFTPClient.h"

#include "GException.h"
#include "GUtil.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace {

// Both strings are written without a terminator, since WriteRequest adds each zero byte itself.
// ParseOptionAck compares case-folded bytes against kBlockSizeOption, so the option name must stay
// lower case.
constexpr std::string_view kMode = "netascii";
constexpr std::string_view kBlockSizeOption = "blksize";

// Only A to Z are folded, so an option name in the server's acknowledgement matches in any case
// and every other byte passes unchanged.
char lowerAscii(uint8_t c)
{
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

} // namespace

// Stops at the first nonzero byte or failed read and puts the position back before that byte, so
// the caller reads it next. For example, from position 2 over bytes 0 0 'b' it returns 2 and
// leaves the position at 4.
uint32_t SkipZeroBytes(GStream& stream)
{
    uint32_t skipped = 0;
    uint8_t byte = 0;
    while (stream.GetPosition() < stream.GetSize()) {
        const uint32_t at = stream.GetPosition();
        if (stream.Read(&byte, 1) != 1 || byte != 0) {
            stream.SetPosition(at);
            break;
        }
        ++skipped;
    }
    return skipped;
}

// The buffer is made once with the fixed capacity kPacketBufferSize, which bounds every receive.
GIdTFTPClient::GIdTFTPClient() : portSource(&GIdLocalPorts::Process())
{
    if (!packetBuffer)
        packetBuffer = std::make_unique<GMemoryStream>(kPacketBufferSize);
}

GIdTFTPClient::~GIdTFTPClient()
{
    blockCounts.clear();
}

void GIdTFTPClient::DoTransferBegin(uint8_t) {}
void GIdTFTPClient::DoConnected(uint8_t) {}
void GIdTFTPClient::DoWork(uint8_t, uint32_t, uint32_t) {}
void GIdTFTPClient::DoTransferEnd(uint8_t) {}
void GIdTFTPClient::DoPacket(uint32_t, uint32_t) {}

// Clears the buffer and writes the opcode as two bytes, then the name, mode, option name and
// decimal block size, each followed by a zero byte. An empty name leaves only its zero byte.
void GIdTFTPClient::WriteRequest(uint8_t opcode, std::string_view name)
{
    if (!packetBuffer)
        throw GIdTFTPException("[GIdTFTPClient] WriteRequest() buffer empty");
    GMemoryStream& out = *packetBuffer;
    const uint8_t zero = 0;
    out.Clear();
    out.Write(&zero, 1);
    out.Write(&opcode, 1);
    if (!name.empty())
        out.WriteString(name);
    out.Write(&zero, 1);
    out.WriteString(kMode);
    out.Write(&zero, 1);
    out.WriteString(kBlockSizeOption);
    out.Write(&zero, 1);
    // Ten characters hold any uint32_t value, whose largest has ten digits, so the conversion
    // always fits.
    char digits[10]; // the block size in decimal
    const char* end = std::to_chars(digits, digits + sizeof digits, blockSize).ptr;
    out.WriteString(std::string_view(digits, static_cast<size_t>(end - digits)));
    out.Write(&zero, 1);
}

// Needs at least 3 bytes. The opcode comes from byte 1 alone, and the cursor is left at 2 so
// ReadBlockNumber reads bytes 2 and 3 next.
void GIdTFTPClient::ParseHeader()
{
    if (packetBuffer->GetSize() < 3)
        throw GIdTFTPException("Line size is too small");
    packetBuffer->SetPosition(2);
    lastOpcode = packetBuffer->GetMemory()[1];
}

// Reads a big-endian 16-bit number at the cursor and advances by two; fewer than two bytes left
// throws. For example, bytes 0x01 0x02 give 258.
uint32_t GIdTFTPClient::ReadBlockNumber()
{
    const uint32_t position = packetBuffer->GetPosition();
    const uint32_t size = packetBuffer->GetSize();
    if (position > size || size - position < 2)
        throw GIdTFTPException("data packet is corrupt");
    const uint8_t* bytes = packetBuffer->GetMemory() + position;
    packetBuffer->SetPosition(position + 2);
    return static_cast<uint32_t>(bytes[0]) * 256u + bytes[1];
}

// Reads bytes 2 and 3 whatever the cursor is; a packet shorter than 4 bytes gives 0 instead of
// throwing.
int32_t GIdTFTPClient::ReadErrorCode()
{
    if (packetBuffer->GetSize() < 4)
        return 0;
    const uint8_t* bytes = packetBuffer->GetMemory();
    return static_cast<int32_t>(bytes[2]) * 256 + bytes[3];
}

// From the cursor it expects optional zero bytes, "blksize" in any case, more zeros, then digits
// up to the first non-digit; later options stay unread. If the value is rejected, blockSize keeps
// its old value.
void GIdTFTPClient::ParseOptionAck()
{
    GMemoryStream& in = *packetBuffer;
    const uint8_t* bytes = in.GetMemory();
    const uint32_t end = in.GetSize();

    SkipZeroBytes(in);
    uint32_t at = in.GetPosition();
    size_t matched = 0;
    while (matched < kBlockSizeOption.size() && at < end) {
        if (lowerAscii(bytes[at++]) != kBlockSizeOption[matched])
            break;
        ++matched;
    }
    in.SetPosition(at);
    if (matched != kBlockSizeOption.size())
        throw GIdTFTPException("blksize field is corrupt");

    SkipZeroBytes(in);
    at = in.GetPosition();
    uint64_t value = 0;
    bool digits = false;
    bool overflow = false;
    while (at < end) {
        const uint8_t c = bytes[at++];
        if (c < '0' || c > '9')
            break;
        digits = true;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Clamping stops value * 10 from wrapping on a long digit string, while the flag still
        // rejects it.
        if (value > std::numeric_limits<uint32_t>::max()) {
            overflow = true;
            value = std::numeric_limits<uint32_t>::max();
        }
    }
    in.SetPosition(at);
    if (!digits || overflow || value == 0 || value > maxBlockSize)
        throw GIdTFTPException("block size is unknown");
    blockSize = static_cast<uint32_t>(value);
}

void GIdTFTPClient::SendAck(uint32_t block)
{
    // lastAckBlock is what a Get resends after a receive time-out. Only the low 16 bits go on the
    // wire, so block 65537 is sent as 1.
    lastAckBlock = block;
    ackPacket[2] = static_cast<uint8_t>(block >> 8);
    ackPacket[3] = static_cast<uint8_t>(block);
    GIdUDPBase::SendBuffer(ackPacket, sizeof ackPacket, GIdTimeout(0));
}

uint64_t GIdTFTPClient::BlockOffset(uint32_t block) const
{
    // Block 1 starts at streamStart; with streamStart 100 and blockSize 512, block 3 lands at 100
    // + 2 × 512 = 1124. The sum is 64-bit so large numbers cannot wrap before callers range-check
    // them.
    return uint64_t{streamStart} + (uint64_t{block} - 1) * blockSize;
}

void GIdTFTPClient::StoreData(uint32_t block, GStream& destination)
{
    const uint32_t offset = static_cast<uint32_t>(BlockOffset(block));
    // Extends the destination up to the block's place, so a block that arrives past the current
    // end is still written at its own offset.
    if (destination.GetSize() < offset)
        destination.SetSize(offset);
    destination.SetPosition(offset);
    const uint32_t from = packetBuffer->GetPosition();
    const uint32_t size = packetBuffer->GetSize();
    if (from < size)
        destination.Write(packetBuffer->GetMemory() + from, size - from);
}

uint32_t GIdTFTPClient::BuildDataPacket(uint32_t block, GStream& source)
{
    const uint64_t offset = BlockOffset(block);
    const uint32_t size = source.GetSize();
    // A place past the end clamps to the size and gives an empty payload, which is the zero-length
    // last block when the source is an exact multiple of blockSize.
    const uint32_t position = offset < size ? static_cast<uint32_t>(offset) : size;
    source.SetPosition(position);
    uint32_t n = size - position;
    if (n > blockSize)
        n = blockSize;

    GMemoryStream& out = *packetBuffer;
    out.Clear();
    const uint8_t header[4] = {0, kDATA, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
    out.Write(header, sizeof header);
    if (n > 0) {
        // The payload goes straight from the source into the packet buffer.
        out.Resize(4 + n);
        // A short read shrinks the packet to the bytes actually read; the position is then put
        // back so a resend reads the same bytes.
        n = source.Read(out.GetMemory() + 4, n);
        out.SetSize(4 + n);
        source.SetPosition(position);
    }
    out.SetPosition(4 + n);
    return n;
}

uint32_t GIdTFTPClient::SendData(uint32_t block, GStream& source)
{
    const uint32_t n = BuildDataPacket(block, source);
    GIdUDPBase::SendBuffer(packetBuffer->GetMemory(), static_cast<int32_t>(packetBuffer->GetSize()),
                           GIdTimeout(0));
    // Runs for every send, including resends of the same block.
    DoWork(kPut, block, n);
    return n;
}

void GIdTFTPClient::ReceivePacket(GIdAddress& sender)
{
    // Each variant sets the buffer's size to the received datagram's length. This one also reports
    // the sender for the connect phase, the next uses the associated socket, and the third takes
    // an explicit wait.
    packetBuffer->Clear();
    const int32_t n = GIdUDPClient::ReceiveBuffer(packetBuffer->GetMemory(),
                                                  static_cast<int32_t>(packetBuffer->GetCapacity()), sender);
    packetBuffer->SetSize(static_cast<uint32_t>(n));
}

void GIdTFTPClient::ReceivePacket()
{
    packetBuffer->Clear();
    const int32_t n = GIdUDPClient::ReceiveBuffer(packetBuffer->GetMemory(),
                                                  static_cast<int32_t>(packetBuffer->GetCapacity()));
    packetBuffer->SetSize(static_cast<uint32_t>(n));
}

void GIdTFTPClient::ReceivePacket(const GIdTimeout& timeout)
{
    packetBuffer->Clear();
    const int32_t n = GIdUDPBase::ReceiveBuffer(packetBuffer->GetMemory(),
                                                static_cast<int32_t>(packetBuffer->GetCapacity()), timeout);
    packetBuffer->SetSize(static_cast<uint32_t>(n));
}
