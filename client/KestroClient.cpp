// The complete camera client: construction, transfer hooks and the register getters it identifies with.
#include "KestroClient.h"

#include "EVKException.h"
#include "GException.h"
#include "GIdBase.h"
#include "GIdTFTPClientUse.h"
#include "Sockets.h"

namespace {

// Datagrams that may still wait on a pool client's socket from an earlier transfer.
constexpr int kStaleDatagrams = 64;

// True when a datagram can be received from the socket at once.
bool datagramWaiting(const GIdComponent& socket)
{
    platform::sock::FdSet set;
    platform::sock::fdZero(set);
    platform::sock::fdSet(socket.GetSocket(), set);
    const platform::sock::TimeVal poll{0, 0};
    return platform::sock::select(0, &set, nullptr, nullptr, &poll) > 0;
}

} // namespace

// The members are built in the order of their declaration: the accessor maps (empty), the image
// state with its empty request text, the transfer time-out, the Packet record.
KestroClient::KestroClient(std::int32_t id)
    : KestroCalculate(id), transferTimeout(pool->Timeout()), packet(std::make_unique<Packet>())
{
    ResetImageInfo();
    mdExtMode = -1;
    for (int i = 0; i < 128; ++i)
        mdBuffer[i] = static_cast<std::uint8_t>(i);
    FillAccessorMaps();
}

// The members go in the reverse order: the Packet record, the request text, the maps.
KestroClient::~KestroClient() = default;

void KestroClient::OnTransferBegin(std::uint8_t)
{
    packet->Clear();
    TftpClient& client = pool->Current();
    if (client.GetBlockSize() != blockSize)
        client.SetBlockSize(blockSize);
    client.SetTimeout(0);
    // An empty socket would only answer the first receive with a time-out; looking first spares
    // every transfer that exception.
    if (datagramWaiting(client)) {
        for (int i = 0; i < kStaleDatagrams; ++i) {
            try {
                client.ReceiveString(GIdTimeout(0));
            } catch (const GIdETimeout&) {
                break;
            } catch (const GIdException& e) {
                // An earlier transfer's last packet reached a port its server had closed already:
                // the error held for it is left over like any datagram, and reading it cleared it.
                if (!platform::sock::isPeerError(e.code()))
                    throw;
            }
        }
    }
    client.SetTimeout(static_cast<int>(transferTimeout));
}

void KestroClient::OnWork(std::uint8_t, std::uint32_t block, std::uint32_t bytes)
{
    TftpClient& client = pool->Current();
    // once a transfer is under way, a lost block is given up sooner
    if (block == 3 && pool->Retries() != 0)
        client.SetTimeout(static_cast<int>(transferTimeout / pool->Retries()));
    if (bytes < client.GetBlockSize())
        packet->Set(block, bytes);
}

void KestroClient::OnTransferEnd(std::uint8_t)
{
    pool->Current().SetTimeout(static_cast<int>(transferTimeout));
}

long KestroClient::SensorMask(long index)
{
    if (index < 0 || index > 3)
        throw EVKParameterUnknown("number of sensor unknown");
    return 1L << index;
}

std::uint32_t KestroClient::ReadPage(std::int32_t p, std::uint8_t reg)
{
    SetPage(p);
    return RegisterGet(reg);
}

std::uint32_t KestroClient::ReadPage3(std::uint8_t reg)
{
    return ReadPage(3, reg);
}

// Register 79 (multi-sensor: 96) holds the camera's time-out in 10 ms steps in bits 0 to 10 and its
// repeat count in bits 12 to 15.
std::uint8_t KestroClient::TimeoutRegister() const
{
    return camera.multiSensor ? 96 : 79;
}

long KestroClient::TimeoutOnCamera()
{
    return (ReadPage3(TimeoutRegister()) & 0x7FF) * 10L;
}

long KestroClient::RepeatFromCamera()
{
    return ReadPage3(TimeoutRegister()) >> 12;
}

void KestroClient::TimeoutOnCamera(long ms)
{
    if (ms < 0 || ms > 3000)
        throw EVKParameterOutOfRange("[SDK] TimeoutOnCamera() 0 <= x <= 3000");
    const long repeat = RepeatFromCamera();
    SetPage(3);
    RegisterSet(TimeoutRegister(), static_cast<std::int32_t>(((ms / 10) & 0x7FF) | (repeat << 12)));
}

void KestroClient::RepeatFromCamera(long n)
{
    if (n < 0 || n > 5)
        throw EVKParameterOutOfRange("[SDK] RepeatFromCamera() 0 <= x <= 5");
    const long timeout = TimeoutOnCamera();
    SetPage(3);
    RegisterSet(TimeoutRegister(), static_cast<std::int32_t>((n << 12) | ((timeout / 10) & 0x7FF)));
}
