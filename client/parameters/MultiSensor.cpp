// Multi-sensor cameras: the selected sensor, its enables, quad mode, bit rate and equalisation; and
// whether the model is an H.264 model.
//
// The per-sensor enables are one bit per sensor (SensorMask) in shared page 3 registers:
//   208 channel   209 full resolution   210 zoom window   211 one shot      bit s = sensor s
// The bit rate is page 6 register 96 + s (full resolution) or 100 + s (half resolution); page 6
// register 121 holds the brightness (bit 0) and colour (bit 1) equalisation.
#include "EVKException.h"
#include "ImageResolution.h"
#include "KestroClient.h"

namespace {

constexpr std::uint8_t kChannelEnable = 208;
constexpr std::uint8_t kFullResEnable = 209;
constexpr std::uint8_t kZoomWinEnable = 210;
constexpr std::uint8_t kOneShotEnable = 211;
constexpr std::uint8_t kEqualisation = 121; // page 6

} // namespace

// Sensor numbers 1 to 4 select sensorIndex 0 to 3; nothing is sent to the camera.
void KestroClient::MsNumberOfSensor(long number)
{
    CheckRange(number, 1, 4, "[SDK] MsNumberOfSensor() 1 <= x <= 4");
    sensorIndex = static_cast<std::int32_t>(number - 1);
}

long KestroClient::MsNumberOfSensor()
{
    return sensorIndex + 1L;
}

// The selected sensor's bit (computed before the camera is touched) set or cleared in reg.
void KestroClient::SetSensorEnable(std::uint8_t reg, long on)
{
    const auto mask = static_cast<std::uint32_t>(SensorMask(sensorIndex));
    WriteBits(3, reg, mask, on);
}

// The selected sensor's bit of reg as it stands there: 0 or 1, 2, 4, 8.
long KestroClient::SensorEnable(std::uint8_t reg)
{
    const std::uint32_t value = ReadPage3(reg);
    return static_cast<long>(value) & SensorMask(sensorIndex);
}

void KestroClient::MsChannelEnable(long on)
{
    SetSensorEnable(kChannelEnable, on);
}

long KestroClient::MsChannelEnable()
{
    return SensorEnable(kChannelEnable);
}

void KestroClient::MsFullResEnable(long on)
{
    SetSensorEnable(kFullResEnable, on);
}

long KestroClient::MsFullResEnable()
{
    return SensorEnable(kFullResEnable);
}

void KestroClient::MsZoomWinEnable(long on)
{
    SetSensorEnable(kZoomWinEnable, on);
}

long KestroClient::MsZoomWinEnable()
{
    return SensorEnable(kZoomWinEnable);
}

void KestroClient::MsOneShotEnable(long on)
{
    SetSensorEnable(kOneShotEnable, on);
}

long KestroClient::MsOneShotEnable()
{
    return SensorEnable(kOneShotEnable);
}

// The zoom flag (0 or 8) of the last multi-sensor picture's trailer.
long KestroClient::MsIsZoomed()
{
    return zoomed;
}

// Register 240 is written whole (1 or 0); bit 0 is read.
void KestroClient::MsQuadMode(long on)
{
    SetPage(3);
    RegisterSet(240, on != 0 ? 1 : 0);
}

long KestroClient::MsQuadMode()
{
    return ReadPage3(240) & 1;
}

// 1 for the H.264 models, whose codes end in the decimal digit 5.
long KestroClient::H264()
{
    return IsH264Code(camera.modelCode) ? 1 : 0;
}

std::uint8_t KestroClient::BitRateRegister() const
{
    switch (msResolution) {
    case imFULL:
        return static_cast<std::uint8_t>(96 + sensorIndex);
    case imHALF:
        return static_cast<std::uint8_t>(100 + sensorIndex);
    default:
        throw EVKCameraUnknown("[SDK] MsBitRate() cpRESOLUTION is unknown");
    }
}

// The bit rate of the selected sensor at the cached multi-sensor resolution; page 3 is selected again.
void KestroClient::MsBitRate(long rate)
{
    CheckRange(rate, 0, 65000, "[SDK] MsBitRate() 0 <= x <= 65000");
    const std::uint8_t reg = BitRateRegister();
    SetPage(6);
    RegisterSet(reg, static_cast<std::int32_t>(rate));
    SetPage(3);
}

long KestroClient::MsBitRate()
{
    const std::uint8_t reg = BitRateRegister();
    const std::uint32_t rate = ReadPage(6, reg);
    SetPage(3);
    return rate;
}

// Equalisation of the sensors' brightness (bit 0) and colour (bit 1); page 6 stays selected.
void KestroClient::MsEquBrightness(long on)
{
    WriteBits(6, kEqualisation, 0x1, on);
}

long KestroClient::MsEquBrightness()
{
    return ReadPage(6, kEqualisation) & 1;
}

void KestroClient::MsEquColor(long on)
{
    WriteBits(6, kEqualisation, 0x2, on);
}

long KestroClient::MsEquColor()
{
    return (ReadPage(6, kEqualisation) >> 1) & 1;
}
