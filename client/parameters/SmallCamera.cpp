// The mini camera's inputs and outputs, all in page 3 register 25:
//
//   bit  7      6  5      4      3  2  1            0
//        strobe .  out low out high .  .  always send enabled
//
// The opto input reads bits 4 and 5, the same two bits the outputs write. Every accessor refuses a
// camera that is not a mini camera before it touches the camera.
#include "EVKException.h"
#include "KestroClient.h"

namespace {

constexpr std::uint8_t kSmallCameraRegister = 25;
constexpr std::uint32_t kEnabled = 0x01;
constexpr std::uint32_t kAlwaysSend = 0x02;
constexpr std::uint32_t kOutputHigh = 0x10;
constexpr std::uint32_t kOutputLow = 0x20;
constexpr std::uint32_t kStrobe = 0x80;

// Getter refusals; the last is shared by four getters.
constexpr const char* kEnabledRefusal = "[SDK] ScEnabled() parameter is not supported, only for mini-camera";
constexpr const char* kStrobeRefusal = "[SDK] ScStrobe()  parameter is not supported, only for mini-camera";
constexpr const char* kGetterRefusal = "parameter is not supported, only for mini-camera";

} // namespace

void KestroClient::SetSmallCameraBit(std::uint32_t bit, long on)
{
    if (!camera.miniCamera)
        throw EVKNotSupported("[SDK] parameter is not supported, only for mini-camera");
    WriteBits(3, kSmallCameraRegister, bit, on);
}

long KestroClient::SmallCameraBits(std::uint32_t bits, const char* refusal)
{
    if (!camera.miniCamera)
        throw EVKNotSupported(refusal);
    return ReadPage3(kSmallCameraRegister) & bits;
}

void KestroClient::ScEnabled(long on)
{
    SetSmallCameraBit(kEnabled, on);
}

long KestroClient::ScEnabled()
{
    return SmallCameraBits(kEnabled, kEnabledRefusal);
}

void KestroClient::ScStrobe(long on)
{
    SetSmallCameraBit(kStrobe, on);
}

long KestroClient::ScStrobe()
{
    return SmallCameraBits(kStrobe, kStrobeRefusal);
}

void KestroClient::ScAlwaysSend(long on)
{
    SetSmallCameraBit(kAlwaysSend, on);
}

long KestroClient::ScAlwaysSend()
{
    return SmallCameraBits(kAlwaysSend, kGetterRefusal);
}

void KestroClient::ScOutputHigh(long on)
{
    SetSmallCameraBit(kOutputHigh, on);
}

long KestroClient::ScOutputHigh()
{
    return SmallCameraBits(kOutputHigh, kGetterRefusal);
}

void KestroClient::ScOutputLow(long on)
{
    SetSmallCameraBit(kOutputLow, on);
}

long KestroClient::ScOutputLow()
{
    return SmallCameraBits(kOutputLow, kGetterRefusal);
}

long KestroClient::ScOptoInput()
{
    return SmallCameraBits(kOutputHigh | kOutputLow, kGetterRefusal);
}
