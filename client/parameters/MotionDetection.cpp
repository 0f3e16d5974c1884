// Motion detection parameters: the three packed registers of each sensor and the two zone masks.
#include <string>

#include "EVKException.h"
#include "KestroClient.h"

namespace {

// Each sensor has three packed registers; a single-sensor camera keeps them on page 3, a multi-sensor
// camera on page 6 at the base plus the selected sensor:
//
//   control     | 15 ... 8 detail | 7 6 | 5 extended mode | 4 3 2 | 1 mode | 0 enabled |
//   zones       | 15 ... 12 kept  | 11 ... 8 zone size    | 7 ... 0 total zones        |
//   thresholds  | 15 ... 8 sensitivity (extended mode: a quarter) | 7 ... 0 level threshold |
constexpr std::uint8_t kControl = 109, kMultiControl = 56;
constexpr std::uint8_t kZones = 110, kMultiZones = 60;
constexpr std::uint8_t kThresholds = 111, kMultiThresholds = 64;

constexpr std::uint32_t kEnabledBit = 0x01;
constexpr std::uint32_t kModeBit = 0x02;
constexpr std::uint32_t kExtendedBit = 0x20;
constexpr std::uint32_t kHighByte = 0xFF00;
constexpr std::uint32_t kLowByte = 0x00FF;
constexpr std::uint32_t kZoneSizeBits = 0x0F00;

// The 64-zone mask: 8 bytes in 4 registers, page 3 from register 33, or page 6 from 68 + 4s.
constexpr std::uint8_t kMatrix = 33, kMultiMatrix = 68;
constexpr int kMatrixBytes = 8;
// The 1024-zone mask of the extended mode: 128 bytes in 64 registers, page 6 from register 64, or
// page 8 from the selected sensor's base.
constexpr int kExtendedPage = 6, kMultiExtendedPage = 8;
constexpr long kExtendedMatrix = 64;
constexpr long kMultiExtendedMatrix[4] = {0, 64, 128, 192};
constexpr int kExtendedBytes = 128;

static_assert(sizeof(long) >= sizeof(std::uint8_t*), "the zone-mask accessors pass an address in a long");

// Mirrors the eight bits of a byte: bit 0 becomes bit 7, bit 1 bit 6 and so on.
std::uint8_t ReverseBits(std::uint8_t b)
{
    std::uint8_t mirrored = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1u << i))
            mirrored = static_cast<std::uint8_t>(mirrored | (0x80u >> i));
    return mirrored;
}

// The caller's buffer behind the address that a zone-mask setter takes; 0 names no buffer.
std::uint8_t* ZoneMaskBuffer(long address, const char* accessor)
{
    if (address == 0)
        throw EVKParameterOutOfRange(std::string("[SDK] ") + accessor + "() buffer address is 0");
    return reinterpret_cast<std::uint8_t*>(address);
}

// A zone mask travels with every byte bit-reversed: register k takes byte 2k as its high byte and
// byte 2k + 1 as its low byte. The caller's buffer keeps the reversed bytes.
std::int32_t ZoneMaskRegister(std::uint8_t* mask, int k)
{
    mask[2 * k] = ReverseBits(mask[2 * k]);
    mask[2 * k + 1] = ReverseBits(mask[2 * k + 1]);
    return mask[2 * k] * 256 + mask[2 * k + 1];
}

// A register read back into a zone mask: low byte first, not reversed.
void StoreZoneMaskRegister(std::uint8_t* mask, int k, std::uint32_t value)
{
    mask[2 * k] = static_cast<std::uint8_t>(value & kLowByte);
    mask[2 * k + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A value that must be 0 or 1, tested as the long it came in.
void RequireFlag(long x, const char* accessor)
{
    if (x != 0 && x != 1)
        throw EVKParameterOutOfRange(std::string("[SDK] ") + accessor + "() must be 0 or 1");
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Register access of the packed registers

std::uint32_t KestroClient::MdRead(std::uint8_t single, std::uint8_t multi)
{
    if (!camera.multiSensor)
        return ReadPage3(single);
    const std::uint32_t value = ReadPage(6, SensorRegister(single, multi));
    SetPage(3);
    return value;
}

void KestroClient::MdWrite(std::uint8_t single, std::uint8_t multi, std::uint32_t mask, std::uint32_t bits)
{
    WriteField(camera.multiSensor ? 6 : 3, SensorRegister(single, multi), mask, bits);
    if (camera.multiSensor)
        SetPage(3);
}

// ---------------------------------------------------------------------------------------------------
// Control register

void KestroClient::MdEnabled(long x)
{
    RequireFlag(x, "MdEnabled");
    MdWrite(kControl, kMultiControl, kEnabledBit, static_cast<std::uint32_t>(x));
}

long KestroClient::MdEnabled()
{
    return MdRead(kControl, kMultiControl) & kEnabledBit;
}

void KestroClient::MdMode(long x)
{
    RequireFlag(x, "MdMode");
    MdWrite(kControl, kMultiControl, kModeBit, static_cast<std::uint32_t>(x) << 1);
}

long KestroClient::MdMode()
{
    return MdRead(kControl, kMultiControl) & kModeBit;
}

void KestroClient::MdExtMode(long x)
{
    mdExtMode = x != 0 ? 1 : 0;
    MdWrite(kControl, kMultiControl, kExtendedBit, x != 0 ? kExtendedBit : 0);
}

// The image path reads this too, to know the size of the trailer's motion matrix.
long KestroClient::MdExtMode()
{
    mdExtMode = (MdRead(kControl, kMultiControl) & kExtendedBit) != 0 ? 1 : 0;
    return mdExtMode;
}

// The detail may not exceed the square of the zone size in the camera.
void KestroClient::MdDetail(long x)
{
    const long size = MdZoneSize();
    CheckRange(x, 0, size * size, "0 <= cpMD_DETAIL <= cpMD_ZONE_SIZE * cpMD_ZONE_SIZE");
    MdWrite(kControl, kMultiControl, kHighByte, static_cast<std::uint32_t>(x) << 8);
}

long KestroClient::MdDetail()
{
    return MdRead(kControl, kMultiControl) >> 8;
}

// ---------------------------------------------------------------------------------------------------
// Zones register

void KestroClient::MdTotalZones(long x)
{
    CheckRange(x, 1, 255, "[SDK] MdTotalZones() 1 <= x <= 255");
    MdWrite(kZones, kMultiZones, kLowByte, static_cast<std::uint32_t>(x));
}

long KestroClient::MdTotalZones()
{
    return MdRead(kZones, kMultiZones) & kLowByte;
}

// A smaller zone first lowers a detail above its square (checked against the size still in the
// camera); the lowered detail stays written should the size's own write fail.
void KestroClient::MdZoneSize(long x)
{
    CheckRange(x, 1, 15, "1 <= x <= 15");
    if (x * x < MdDetail())
        MdDetail(x * x);
    MdWrite(kZones, kMultiZones, kZoneSizeBits, static_cast<std::uint32_t>(x) << 8);
}

long KestroClient::MdZoneSize()
{
    return (MdRead(kZones, kMultiZones) >> 8) & 15;
}

// ---------------------------------------------------------------------------------------------------
// Thresholds register

void KestroClient::MdLevelThresh(long x)
{
    CheckRange(x, 1, 255, "1 <= x <= 255");
    MdWrite(kThresholds, kMultiThresholds, kLowByte, static_cast<std::uint32_t>(x));
}

long KestroClient::MdLevelThresh()
{
    return MdRead(kThresholds, kMultiThresholds) & kLowByte;
}

// The register holds the sensitivity itself, or in extended mode a quarter of it. A value that does
// not fit the high byte (256 and above in normal mode, 1024 in extended mode) is refused by the
// register write, after the thresholds register was read.
void KestroClient::MdExplosureSensitivity(long x)
{
    CheckRange(x, 0, 1024, "[SDK] MdExplosureSensitivity() 0 <= x <= 1024");
    const long high = MdExtMode() == 1 ? x / 4 : x;
    MdWrite(kThresholds, kMultiThresholds, kHighByte, static_cast<std::uint32_t>(high) << 8);
}

long KestroClient::MdExplosureSensitivity()
{
    const long high = MdRead(kThresholds, kMultiThresholds) >> 8;
    return MdExtMode() == 1 ? high * 4 : high;
}

// ---------------------------------------------------------------------------------------------------
// Zone masks

// x is the address of the caller's 8-byte mask.
void KestroClient::MdMatrix(long x)
{
    std::uint8_t* mask = ZoneMaskBuffer(x, "MdMatrix");
    if (!camera.multiSensor)
        SetPage(3);
    for (int k = 0; k < kMatrixBytes / 2; ++k) {
        const std::int32_t value = ZoneMaskRegister(mask, k);
        if (camera.multiSensor) {
            SetPage(6);
            RegisterSet(static_cast<std::uint8_t>(kMultiMatrix + 4 * sensorIndex + k), value);
            SetPage(3);
        } else {
            RegisterSet(static_cast<std::uint8_t>(kMatrix + k), value);
        }
    }
}

// Returns the address of mdMatrix, whose first 8 bytes hold the mask.
long KestroClient::MdMatrix()
{
    const int first = camera.multiSensor ? kMultiMatrix + 4 * sensorIndex : kMatrix;
    SetPage(camera.multiSensor ? 6 : 3);
    for (int k = 0; k < kMatrixBytes / 2; ++k)
        StoreZoneMaskRegister(mdMatrix, k, RegisterGet(static_cast<std::uint8_t>(first + k)));
    if (camera.multiSensor)
        SetPage(3);
    return reinterpret_cast<long>(mdMatrix);
}

int KestroClient::MdExtendedMatrixPage() const
{
    return camera.multiSensor ? kMultiExtendedPage : kExtendedPage;
}

long KestroClient::MdExtendedMatrixBase() const
{
    return camera.multiSensor ? kMultiExtendedMatrix[sensorIndex] : kExtendedMatrix;
}

// x is the address of the caller's 128-byte mask. A mask whose registers take in 127, the page
// register (single-sensor cameras, and sensor 1 of a multi-sensor camera), is refused before
// anything is sent or reversed.
void KestroClient::MdMatrixExt(long x)
{
    const int maskPage = MdExtendedMatrixPage();
    const long base = MdExtendedMatrixBase();
    RequireParameterRegisters("MdMatrixExt", maskPage, base, base + kExtendedBytes / 2 - 1);
    std::uint8_t* mask = ZoneMaskBuffer(x, "MdMatrixExt");
    SetPage(maskPage);
    for (int k = 0; k < kExtendedBytes / 2; ++k)
        RegisterSet(static_cast<std::uint8_t>(base + k), ZoneMaskRegister(mask, k));
    SetPage(3);
}

// Returns the address of mdMatrix, which holds the 128-byte mask.
long KestroClient::MdMatrixExt()
{
    const long base = MdExtendedMatrixBase();
    SetPage(MdExtendedMatrixPage());
    for (int k = 0; k < kExtendedBytes / 2; ++k)
        StoreZoneMaskRegister(mdMatrix, k, RegisterGet(static_cast<std::uint8_t>(base + k)));
    SetPage(3);
    return reinterpret_cast<long>(mdMatrix);
}
