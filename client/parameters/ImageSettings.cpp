// The image request's settings: the resolution regime, the JPEG qualities of the camera and of the
// header regimes, the double-scan and per-cent switches and the TFTP block size.
//
// Page 3 registers: 107 quality (1 to 21), 108 resolution; a multi-sensor camera keeps the quality
// index of its full, half and zoom pictures in 237, 238 and 239.
#include <algorithm>
#include <climits>
#include <string>

#include "EVKException.h"
#include "FirmwareVersions.h"
#include "ImageResolution.h"
#include "KestroClient.h"

namespace {

constexpr long kSmallBlock = 1450;
constexpr long kLargeBlock = 2904;
constexpr long kQualityLowest = 1;
constexpr long kQualityHighest = 21;

} // namespace

// --- resolution and qualities ---

// Multi-sensor: the regime that selects the window registers, kept in the client; single sensor:
// register 108 as given (a value other than 0 or 1 is refused by the next image request).
void KestroClient::Resolution(long regime)
{
    SetPage(3);
    if (camera.multiSensor) {
        if (regime != imFULL && regime != imHALF && regime != imZOOM)
            throw EVKParameterOutOfRange("resolution must be imFULL, imHALF or imZOOM");
        msResolution = static_cast<std::int32_t>(regime);
        return;
    }
    RegisterSet(108, RegisterValue(regime));
    resolution = static_cast<std::int32_t>(regime);
}

long KestroClient::Resolution()
{
    if (camera.multiSensor)
        return msResolution;
    return ReadPage3(108);
}

// The camera's quality; the JPEG header's scale table may hold fewer indices (firmware below 41229:
// 1 to 5), which the next image request then refuses.
void KestroClient::Quality(long value)
{
    CheckRange(value, kQualityLowest, kQualityHighest, "1 <= quality <= 21");
    SetPage(3);
    RegisterSet(107, static_cast<std::int32_t>(value));
    quality = static_cast<std::int32_t>(value);
}

long KestroClient::Quality()
{
    return ReadPage3(107);
}

long KestroClient::ClampQuality(long value)
{
    return std::clamp(value, kQualityLowest, kQualityHighest);
}

// Multi-sensor: the camera's register; otherwise the index of the regime's JPEG header, which the
// scale table of the firmware bounds.
void KestroClient::QualityOfRegime(const char* setter, std::uint8_t multiRegister, IMAGE_RESOLUTION regime,
                                   long value)
{
    const auto q = static_cast<std::int32_t>(ClampQuality(value));
    if (camera.multiSensor) {
        SetPage(3);
        RegisterSet(multiRegister, q);
        return;
    }
    if (Version() <= kFirmwareLastFixedQualities)
        throw EVKNotSupported(std::string("[SDK] ") + setter +
                              "() is not supported by this firmware version");
    JpegQuality().SetQuality(regime, q);
}

long KestroClient::QualityOfRegime(std::uint8_t multiRegister, IMAGE_RESOLUTION regime)
{
    if (camera.multiSensor)
        return ReadPage3(multiRegister);
    return JpegQuality().GetQuality(regime);
}

void KestroClient::QualityFull(long value)
{
    QualityOfRegime("QualityFull", 237, imFULL, value);
}

long KestroClient::QualityFull()
{
    return QualityOfRegime(237, imFULL);
}

void KestroClient::QualityHalf(long value)
{
    QualityOfRegime("QualityHalf", 238, imHALF, value);
}

long KestroClient::QualityHalf()
{
    return QualityOfRegime(238, imHALF);
}

void KestroClient::QualityZoom(long value)
{
    QualityOfRegime("QualityZoom", 239, imZOOM, value);
}

long KestroClient::QualityZoom()
{
    return QualityOfRegime(239, imZOOM);
}

// --- values kept in the client ---

// Any value the stored 32 bits hold: a wider one is refused rather than cut.
void KestroClient::DoubleScan(long value)
{
    CheckRange(value, INT32_MIN, INT32_MAX, "[SDK] DoubleScan() -2147483648 <= x <= 2147483647");
    doubleScan = static_cast<std::int32_t>(value);
}

long KestroClient::DoubleScan()
{
    return doubleScan;
}

void KestroClient::PerCentImageRectangle(long on)
{
    perCent = on != 0 ? 1 : 0;
}

long KestroClient::PerCentImageRectangle()
{
    return perCent;
}

// The block size of every later transfer; the compact pair takes the large blocks from firmware
// 61613 on and is given the small ones before.
void KestroClient::RequestedBlockSize(long size)
{
    if (size != kSmallBlock && size != kLargeBlock)
        throw EVKParameterOutOfRange("requested_block_size must be 1450 or 2904");
    if (size == kLargeBlock && camera.compactLine && Version() < kFirmwareCompactLargeBlocks)
        size = kSmallBlock;
    blockSize = static_cast<std::uint32_t>(size);
    pool->SetBlockSize(blockSize);
}

long KestroClient::RequestedBlockSize()
{
    return blockSize;
}
