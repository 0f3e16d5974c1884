// Picture controls: brightness, exposition, colour, sharpness, roll, gamma, binning and privacy mask.
//
// Single-sensor cameras keep these on page 3 (older firmware: pages 1, 2 and 4); a multi-sensor
// camera has one register per sensor at base + the selected sensor, and its gamma curve and privacy
// mask on page 6.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>

#include "EVKException.h"
#include "FirmwareVersions.h"
#include "KestroClient.h"

namespace {

// Gamma curve: knot i goes to register base + i (page 3 from 160, multi-sensor page 6 from 105).
constexpr long kGammaKnots[] = {0, 4, 8, 16, 32, 64, 96, 128, 160, 192, 224};
constexpr int kGammaKnotCount = static_cast<int>(std::size(kGammaKnots));
constexpr int kGammaPivot = 4; // the first knot on the power curve; the lower ones are linear to it

// Saturation values; the current code of a value is its position, the older code the same position
// in kSaturationOlder.
constexpr long kSaturationValues[] = {0, 25, 37, 50, 75, 100, 125};
constexpr long kSaturationOlder[] = {117, 101, 93, 85, 77, 69, 108};

// A turned picture on firmware before 50412: page 4 register 32 (a) and page 1 register 1 (b).
struct RollRegisters {
    std::uint16_t a;
    std::uint16_t b;
};
struct RollPair {
    RollRegisters upright;
    RollRegisters turned;
    const RollRegisters& For(long angle) const { return angle != 0 ? turned : upright; }
};
constexpr RollPair kFirstRollPair = {{0x0001, 6}, {0xC000, 0}};
constexpr RollPair kSecondRollPair = {{0x1105, 6}, {0xD105, 0}};

// Models whose roll registers may hold the second pair, and those that may hold the first.
constexpr std::uint32_t kSecondPairModels[] = {cmSXGA, cmSXGA_H264, cmGENERIC, cmUXGA, cmUXGA_H264};
constexpr std::uint32_t kFirstPairModels[] = {
    cmSXGA,      cmSXGA_H264,    cmGENERIC,           cmUXGA,  cmUXGA_H264,  cmSXGA_H264_R, cmHD_H264, cmQXGA,
    cmQXGA_H264, cmQXGA_COMPACT, cmQXGA_COMPACT_H264, cmQSXGA, cmQSXGA_H264, cmHIRES_H264,
};

template <typename Range> bool holds(const Range& range, std::uint32_t value)
{
    return std::find(std::begin(range), std::end(range), value) != std::end(range);
}

bool isUxga(std::uint32_t model)
{
    return model == cmUXGA || model == cmUXGA_H264;
}

// Position of value in table, or -1.
template <typename Table> long indexOf(const Table& table, long value)
{
    const auto found = std::find(std::begin(table), std::end(table), value);
    return found == std::end(table) ? -1 : static_cast<long>(found - std::begin(table));
}

void checkRoll(long angle)
{
    if (angle != 0 && angle != 180)
        throw EVKParameterOutOfRange("roll must be 0 or 180");
}

// {trace, lo, hi, single-sensor register, multi-sensor base, offset}: brightness -99 to 99 is 1 to
// 199, the colour balance -10 to 10 is 118 to 138.
constexpr KestroClient::PictureControl kBrightness = {"[KestroClient] Brightness.0", -99, 99, 2, 132, 100};
constexpr KestroClient::PictureControl kSharpness = {"[KestroClient] Sharpness.0", 0, 4, 16, 45, 0};
constexpr KestroClient::PictureControl kBlue = {"[KestroClient] Blue.0", -10, 10, 69, 81, 128};
constexpr KestroClient::PictureControl kRed = {"[KestroClient] Red.0", -10, 10, 68, 77, 128};
constexpr KestroClient::PictureControl kIllumination = {"[KestroClient] Illumination.0", 0, 3, 38, 53, 0};

} // namespace

void KestroClient::WriteControl(const PictureControl& control, long value)
{
    trace = control.trace;
    CheckRange(value, control.lo, control.hi, "value is incorrect");
    SetPage(3);
    RegisterSet(SensorRegister(control.single, control.base),
                static_cast<std::int32_t>(value + control.offset));
}

long KestroClient::ReadControl(const PictureControl& control)
{
    return static_cast<long>(ReadPage3(SensorRegister(control.single, control.base))) - control.offset;
}

bool KestroClient::OlderEncoding() const
{
    return !camera.multiSensor && Version() < kFirmwarePictureControlsOnPage3;
}

void KestroClient::Brightness(long value)
{
    WriteControl(kBrightness, value);
}

long KestroClient::Brightness()
{
    return ReadControl(kBrightness);
}

// Single sensor: bits 0 and 3 of register 1 together. Multi-sensor: register 1 + s holds 15 (on) or
// 6 (off).
void KestroClient::AutoExposition(long on)
{
    if (!camera.multiSensor) {
        WriteBits(3, 1, 0x9, on);
        return;
    }
    SetPage(3);
    RegisterSet(SensorRegister(1, 1), on != 0 ? 15 : 6);
}

long KestroClient::AutoExposition()
{
    const std::uint32_t value = ReadPage3(SensorRegister(1, 1));
    if (!camera.multiSensor)
        return value & 1;
    if (value == 6)
        return 0;
    if (value == 15)
        return 1;
    throw EVKParameterUnknown("[SDK] cpAUTO_EXPOSITION is unknown");
}

// Current code (the value's position) in register 15 (multi-sensor 41 + s); before firmware 50412 the
// older code in page 2 register 15.
void KestroClient::Saturation(long value)
{
    trace = "[KestroClient] Saturation.0";
    const bool older = OlderEncoding();
    const long code = indexOf(kSaturationValues, value);
    if (code < 0)
        throw EVKParameterOutOfRange("value is incorrect");
    if (older) {
        SetPage(2);
        RegisterSet(15, static_cast<std::int32_t>(kSaturationOlder[code]));
        return;
    }
    SetPage(3);
    RegisterSet(SensorRegister(15, 41), static_cast<std::int32_t>(code));
}

long KestroClient::Saturation()
{
    // the getter tells the encodings apart by the model code
    const bool current = IsMultiSensorModel(Model()) || Version() >= kFirmwarePictureControlsOnPage3;
    long code;
    if (current) {
        code = ReadPage3(SensorRegister(15, 41));
    } else {
        SetPage(2);
        code = indexOf(kSaturationOlder, RegisterGet(15));
    }
    if (code < 0 || code >= static_cast<long>(std::size(kSaturationValues)))
        throw EVKParameterUnknown("[SDK] Saturation() unknown");
    return kSaturationValues[code];
}

// 0 to 4 in register 16 (multi-sensor 45 + s); before firmware 50412 page 1 register 2 holds 112 + it.
void KestroClient::Sharpness(long value)
{
    trace = kSharpness.trace;
    CheckRange(value, kSharpness.lo, kSharpness.hi, "value is incorrect");
    if (!OlderEncoding()) {
        WriteControl(kSharpness, value);
        return;
    }
    SetPage(1);
    RegisterSet(2, static_cast<std::int32_t>(value + 112));
}

long KestroClient::Sharpness()
{
    if (OlderEncoding()) {
        SetPage(1);
        return static_cast<long>(RegisterGet(2)) - 112;
    }
    return ReadControl(kSharpness);
}

void KestroClient::Blue(long value)
{
    WriteControl(kBlue, value);
}

long KestroClient::Blue()
{
    return ReadControl(kBlue);
}

void KestroClient::Red(long value)
{
    WriteControl(kRed, value);
}

long KestroClient::Red()
{
    return ReadControl(kRed);
}

void KestroClient::Illumination(long value)
{
    WriteControl(kIllumination, value);
}

long KestroClient::Illumination()
{
    return ReadControl(kIllumination);
}

// The picture turned by 180 degrees. Multi-sensor: the sensor's bit in the low byte of register 236,
// then register 86 := 1 to apply it. Single sensor: bit 0 of register 17; before firmware 50412 a
// roll pair in page 4 register 32 and page 1 register 1 instead.
void KestroClient::Roll(long angle)
{
    trace = "[KestroClient] Roll.0";
    if (camera.multiSensor) {
        const auto mask = static_cast<std::uint32_t>(SensorMask(sensorIndex));
        SetPage(3);
        const std::uint32_t bits = RegisterGet(236) & 0xFF;
        RegisterSet(236, static_cast<std::int32_t>(angle != 0 ? bits | mask : bits & ~mask));
        RegisterSet(86, 1);
        return;
    }
    if (Version() < kFirmwarePictureControlsOnPage3) {
        checkRoll(angle);
        const RollPair& pair = Model() == cmGENERIC ? kSecondRollPair : kFirstRollPair;
        const RollRegisters& r = pair.For(angle);
        SetPage(4);
        RegisterSet(32, r.a);
        SetPage(1);
        RegisterSet(1, r.b);
        return;
    }
    SetPage(3);
    const std::uint32_t value = RegisterGet(17);
    checkRoll(angle);
    RegisterSet(17, static_cast<std::int32_t>(angle != 0 ? value | 1 : value & ~1u));
    if (Version() <= kFirmwareLastOlderRollRegisters)
        RollOldFirmware(angle);
}

void KestroClient::RollOldFirmware(long angle)
{
    const bool uxga = isUxga(Model());
    const RollRegisters& r = (uxga ? kSecondRollPair : kFirstRollPair).For(angle);
    const bool turned = angle != 0;
    SetPage(1);
    RegisterSet(1, r.b);
    if (uxga) {
        // later UXGA sensors (firmware and logic versions, registers 123 and 120) also mirror the readout
        SetPage(3);
        const std::uint32_t firmware = RegisterGet(123);
        const std::uint32_t logic = RegisterGet(120);
        if (firmware >= kFirmwareSensorWindowOnPage3 && logic >= kLogicUxgaRollMirror) {
            SetPage(4);
            RegisterSet(30, turned ? 0x8040 : 0x80C0);
            RegisterSet(5, turned ? 35 : 16);
            SetPage(2);
            RegisterSet(24, turned ? 16 : 176);
        }
    }
    SetPage(4);
    RegisterSet(32, r.a);
}

long KestroClient::Roll()
{
    if (camera.multiSensor) {
        const std::uint32_t bits = ReadPage3(236);
        return (bits & static_cast<std::uint32_t>(SensorMask(sensorIndex))) != 0 ? 180 : 0;
    }
    if (Version() >= kFirmwarePictureControlsOnPage3)
        return (ReadPage3(17) & 1) != 0 ? 180 : 0;
    SetPage(4);
    const std::uint32_t a = RegisterGet(32);
    SetPage(1);
    const std::uint32_t b = RegisterGet(1);
    const std::uint32_t model = Model();
    // a pair the model may hold gives its angle; the second pair is tried first
    for (const auto& [pair, models] :
         {std::pair{kSecondRollPair, std::span<const std::uint32_t>(kSecondPairModels)},
          std::pair{kFirstRollPair, std::span<const std::uint32_t>(kFirstPairModels)}}) {
        if (!holds(models, model))
            continue;
        if (a == pair.upright.a && b == pair.upright.b)
            return 0;
        if (a == pair.turned.a && b == pair.turned.b)
            return 180;
    }
    throw EVKParameterUnknown("[SDK] Roll() unknown");
}

// The curve for the exponent g (1 to 100): knots 4 to 10 on 255 * ((k - 8) / 216) ^ (g / 100), the
// lower knots a straight line to knot 4. Written from the top knot down, then the load register.
void KestroClient::Gamma(long exponent)
{
    trace = "[KestroClient] Gamma.0";
    CheckRange(exponent, 1, 100, "gamma value is out of range [1,100]");
    double y[kGammaKnotCount];
    for (int i = kGammaKnotCount - 1; i >= kGammaPivot; --i)
        y[i] = 255.0 * std::pow((kGammaKnots[i] - 8) / 216.0, exponent / 100.0) + 0.5;
    for (int i = kGammaPivot - 1; i >= 0; --i)
        y[i] = kGammaKnots[i] * y[kGammaPivot] / 32.0 + 0.5;
    const bool multi = camera.multiSensor != 0;
    const int base = multi ? 105 : 160;
    SetPage(multi ? 6 : 3);
    for (int i = kGammaKnotCount - 1; i >= 0; --i)
        RegisterSet(static_cast<std::uint8_t>(base + i), static_cast<std::int32_t>(y[i]));
    RegisterSet(multi ? 104 : 159, 1);
    trace = "[KestroClient] Gamma.F";
}

// The exponent back from knot 4 (curve base 24 / 216 = 1 / 9), rounded half up; older firmware and
// logic read 60. A knot of 0 or of 255 and more has no exponent (the logarithm is infinite or the
// division by it undefined): refused.
long KestroClient::Gamma()
{
    if (Version() < kFirmwareGammaReadBack || camera.reg120 < kLogicGammaReadBack)
        return 60;
    const std::uint32_t knot =
        camera.multiSensor ? ReadPage(6, 105 + kGammaPivot) : ReadPage3(160 + kGammaPivot);
    if (knot == 0 || knot >= 255)
        throw EVKParameterUnknown("[SDK] Gamma() unknown");
    return static_cast<long>(std::trunc(100.0 / (std::log10(1.0 / 9) / std::log10(knot / 255.0)) + 0.5));
}

// Binning by day (bit 0) and by night (bit 1) of register 187, and for 1080p (bit 0 of 188); the
// getters return 0 or 1.
void KestroClient::BinDay(long on)
{
    WriteBits(3, 187, 0x1, on);
}

long KestroClient::BinDay()
{
    return ReadPage3(187) & 1;
}

void KestroClient::BinNight(long on)
{
    WriteBits(3, 187, 0x2, on);
}

long KestroClient::BinNight()
{
    return (ReadPage3(187) >> 1) & 1;
}

void KestroClient::Bin1080p(long on)
{
    WriteBits(3, 188, 0x1, on);
}

long KestroClient::Bin1080p()
{
    return ReadPage3(188) & 1;
}

// Register 203 (multi-sensor: page 6 register 144, one for all sensors) holds the value unchanged.
void KestroClient::PrivacyMaskEnabled(long value)
{
    SetPage(camera.multiSensor ? 6 : 3);
    RegisterSet(camera.multiSensor ? 144 : 203, RegisterValue(value));
}

long KestroClient::PrivacyMaskEnabled()
{
    return camera.multiSensor ? ReadPage(6, 144) : ReadPage3(203);
}
