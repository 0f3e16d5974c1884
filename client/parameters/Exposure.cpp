// Exposure, lighting and flicker parameters: mains frequency, low-light mode, exposure window and mode.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "EVKException.h"
#include "GUtil.h"
#include "KestroClient.h"

namespace {

// Register 37 (multi-sensor: 241 + sensor) of page 3:
//   bits 15..8  mains frequency, 50 or 60
//   bits  7..0  short exposures per frame, 1 to 80
constexpr std::uint8_t kExposureCount = 37;
constexpr std::uint8_t kExposureCountMulti = 241;
constexpr std::uint32_t kCountMask = 0x00FF;
constexpr long kMaxShortExposures = 80;
constexpr std::uint32_t kDefaultCount = 10; // what mode 4 takes for a count of 0 or above 80

// Low-light mode 4 scales every exposure step by the short-exposure count.
constexpr long kShortExposureMode = 4;

// The compact pair's flicker register that takes the black-white window's width.
constexpr std::uint8_t kCompactBlackWhiteRegister = 88;
constexpr std::int32_t kNarrowestWidth = 32;

// Page 3 registers of the exposure-step limit of cmUXGA.
constexpr std::uint8_t kExposureStep = 4;
constexpr std::uint8_t kNightExposure = 7;
constexpr std::uint32_t kExposureProductLimit = 0x4000;

constexpr std::uint8_t kExposureMode = 78;
constexpr std::uint8_t kWindowLeft = 74;
constexpr std::uint8_t kWindowTop = 75;
constexpr std::uint8_t kWindowWidth = 76;
constexpr std::uint8_t kWindowHeight = 77;

constexpr long kNightTriggerMax = 18;

// Low-light modes as page 3 register values. Models other than the compact pair write the triple
// 7, 11, 13 (multi-sensor: 17 + s, 29 + s, 37 + s); G1 (HIRES, HD, SXGA_H264_R) and G2 (the QSXGA
// pair) have third values of their own.
struct LowLightRow {
    long mode;
    std::uint16_t first, second, third, thirdG1, thirdG2;
};
constexpr LowLightRow kLowLight[] = {
    {0, 8, 1, 20, 50, 20}, {1, 20, 4, 5, 12, 5}, {2, 8, 2, 20, 50, 12},
    {4, 1, 1, 20, 50, 20}, {5, 50, 4, 5, 12, 5},
};

// The compact pair writes 7, 90, 11, 89; registers 7 and 90 always hold the same value.
struct CompactLowLightRow {
    long mode;
    std::uint16_t first, second, third;
};
constexpr CompactLowLightRow kCompactLowLight[] = {
    {0, 8, 1, 1}, {1, 20, 4, 2}, {2, 8, 4, 2}, {4, 1, 1, 1}, {5, 50, 4, 4},
};
constexpr std::uint8_t kCompactLowLightRegisters[] = {7, 90, 11, 89};

// The row of a settable mode; mode 3 and values outside the modes are refused.
template <typename Row, std::size_t N> const Row& settableMode(const Row (&rows)[N], long mode)
{
    for (const auto& r : rows)
        if (r.mode == mode)
            return r;
    throw EVKParameterOutOfRange("LowLightMode input value is not valid");
}

// Mode 3 is what the getter reports for registers that match no settable mode.
constexpr long kUnknownLowLightMode = 3;

bool isGroup1(std::uint32_t model)
{
    return model == cmHIRES_H264 || model == cmHD_H264 || model == cmSXGA_H264_R;
}

bool isQsxga(std::uint32_t model)
{
    return model == cmQSXGA || model == cmQSXGA_H264;
}

std::string widthRefusal(std::int32_t width)
{
    return formatText("[SDK] Lighting() Lighting sensor width %d incorrect", width);
}

} // namespace

std::uint8_t KestroClient::ExposureCountRegister() const
{
    return SensorRegister(kExposureCount, kExposureCountMulti);
}

// The low-light triple in the order it is written and read: 7, 11, 13 (multi-sensor: 17 + s, 29 + s,
// 37 + s).
std::array<std::uint8_t, 3> KestroClient::LowLightRegisters() const
{
    return {SensorRegister(7, 17), SensorRegister(11, 29), SensorRegister(13, 37)};
}

void KestroClient::Lighting(long hz)
{
    trace = "[KestroClient] Lighting.0";
    if (hz != 50 && hz != 60)
        throw EVKParameterOutOfRange("lighting must be 50 or 60");
    const int mains = hz == 60 ? 1 : 0;
    const long mode = LowLightMode();
    SetPage(3);
    const auto& coefs = LightingCoefsTable();
    if (coefs.Has(mains, camera.modelCode)) {
        const bool compact = IsCompactModel(camera.modelCode);
        const std::uint8_t countRegister = ExposureCountRegister();
        // The fix belongs to the QSXGA pair: a flag kept from such a camera has no say on another.
        const std::int32_t fix = isQsxga(camera.modelCode) ? lightingFix : 0;
        for (const auto& [reg, coefficient] : coefs.Registers(mains, camera.modelCode)) {
            const std::int32_t width =
                compact && reg == kCompactBlackWhiteRegister ? blackWhiteWidth : sensorWidth;
            const std::uint8_t target = SensorRegister(reg, reg);
            if (mode == kShortExposureMode) {
                std::uint32_t count = RegisterGet(countRegister) & kCountMask;
                if (count == 0 || count > kMaxShortExposures)
                    count = kDefaultCount;
                const std::int32_t step =
                    LightingCoefs::Value(coefficient, width, camera.multiSensor ? 0 : fix);
                RegisterSet(target, RegisterValue(static_cast<long>(std::trunc(step * count * 0.1 + 0.5))));
                if (camera.multiSensor)
                    SetPage(3);
                RegisterSet(countRegister, static_cast<std::int32_t>(hz * 256 + count));
            } else {
                const std::int32_t step = LightingCoefs::Value(coefficient, width, fix);
                if (width < kNarrowestWidth)
                    throw EVKParameterOutOfRange(widthRefusal(width));
                RegisterSet(target, step);
                const std::uint32_t held = RegisterGet(countRegister);
                RegisterSet(countRegister, static_cast<std::int32_t>(hz << 8 | (held & kCountMask)));
            }
        }
    }
    lighting = mains == 1 ? 60 : 50;
    if (camera.modelCode == cmUXGA)
        LimitExposureProduct();
}

long KestroClient::Lighting()
{
    const std::uint8_t reg = ExposureCountRegister();
    return ReadPage3(reg) >> 8;
}

void KestroClient::LimitExposureProduct()
{
    SetPage(3);
    const std::uint32_t step = RegisterGet(kExposureStep);
    const std::uint32_t night = RegisterGet(kNightExposure);
    // a step of 0 gives a product of 0, so the division below never meets it
    if (static_cast<std::uint64_t>(step) * night >= kExposureProductLimit)
        RegisterSet(kNightExposure, static_cast<std::int32_t>((kExposureProductLimit - 1) / step));
}

long KestroClient::MaxNightTrigger(long)
{
    return kNightTriggerMax;
}

void KestroClient::LowLightMode(long mode)
{
    trace = "[KestroClient] LowLightMode.0";
    const std::uint32_t model = camera.modelCode;
    if (IsCompactModel(model)) {
        const auto& row = settableMode(kCompactLowLight, mode);
        SetPage(3);
        const std::uint16_t values[] = {row.first, row.first, row.second, row.third};
        for (int i = 0; i < 4; ++i)
            RegisterSet(kCompactLowLightRegisters[i], values[i]);
        const long highest = MaxNightTrigger(mode);
        // A night-trigger register of 0 has no step, so it lies below every highest step.
        long night = 0;
        try {
            night = DayNightTriggerNight();
        } catch (const EVKParameterUnknown&) {
            night = 0;
        }
        if (night > highest)
            DayNightTriggerNight(highest);
    } else {
        const auto& row = settableMode(kLowLight, mode);
        const std::uint16_t third = isGroup1(model) ? row.thirdG1 : isQsxga(model) ? row.thirdG2 : row.third;
        const std::uint16_t values[] = {row.first, row.second, third};
        const auto targets = LowLightRegisters();
        SetPage(3);
        for (int i = 0; i < 3; ++i)
            RegisterSet(targets[i], values[i]);
    }
    Lighting(lighting);
}

long KestroClient::LowLightMode()
{
    const std::uint32_t model = camera.modelCode;
    if (IsCompactModel(model)) {
        SetPage(3);
        std::uint32_t v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = RegisterGet(kCompactLowLightRegisters[i]);
        for (const auto& r : kCompactLowLight)
            if (v[0] == r.first && v[1] == r.first && v[2] == r.second && v[3] == r.third)
                return r.mode;
        return kUnknownLowLightMode;
    }
    const auto targets = LowLightRegisters();
    SetPage(3);
    const std::uint32_t a = RegisterGet(targets[0]);
    const std::uint32_t b = RegisterGet(targets[1]);
    const std::uint32_t c = RegisterGet(targets[2]);
    const bool group1 = isGroup1(model);
    // mode 2 of the QSXGA pair and of cmSXGA_H264_R also reads with a third value of 12
    const bool twelveInMode2 = isQsxga(model) || model == cmSXGA_H264_R;
    for (const auto& r : kLowLight) {
        if (a != r.first || b != r.second)
            continue;
        if (c == r.third || (group1 && c == r.thirdG1) || (r.mode == 2 && twelveInMode2 && c == 12))
            return r.mode;
    }
    return kUnknownLowLightMode;
}

void KestroClient::ExposureMode(long mode)
{
    CheckRange(mode, 0, 2, "0 <= cpEXPOSURE_MODE <= 2");
    SetPage(3);
    // the link sends a 0 in this register as 1
    RegisterSet(kExposureMode, static_cast<std::int32_t>(mode));
}

long KestroClient::ExposureMode()
{
    const long mode = ReadPage3(kExposureMode) & 3;
    if (mode == 3)
        throw EVKParameterUnknown("[SDK] ExposureMode() unknown");
    return mode;
}

// One edge of the exposure window: value >= 0 and value + partner (read from the camera) within the
// model's largest sensor width (across) or height.
void KestroClient::ExposureWindow(long value, std::uint8_t reg, long (KestroClient::*partner)(), bool across,
                                  const char* refusal)
{
    if (value < 0)
        throw EVKParameterOutOfRange(refusal);
    const long other = (this->*partner)();
    const auto& sizes = SensorSizeMaxTable();
    const long largest = across ? sizes.Width(camera) : sizes.Height(camera);
    // value + other would overflow for a value near the long's limit; the difference cannot
    if (value > largest - other)
        throw EVKParameterOutOfRange(refusal);
    SetPage(3);
    RegisterSet(reg, static_cast<std::int32_t>(value));
}

void KestroClient::ExposureWindowLeft(long x)
{
    ExposureWindow(x, kWindowLeft, &KestroClient::ExposureWindowWidth, true,
                   "0 <= cpEXPOSURE_WINDOW_LEFT <= max_width - cpEXPOSURE_WINDOW_WIDTH");
}

void KestroClient::ExposureWindowTop(long y)
{
    ExposureWindow(y, kWindowTop, &KestroClient::ExposureWindowHeight, false,
                   "0 <= cpEXPOSURE_WINDOW_TOP <= max_height - cpEXPOSURE_WINDOW_HEIGHT");
}

void KestroClient::ExposureWindowWidth(long width)
{
    ExposureWindow(width, kWindowWidth, &KestroClient::ExposureWindowLeft, true,
                   "0 <= cpEXPOSURE_WINDOW_WIDTH <= max_width - cpEXPOSURE_WINDOW_LEFT");
}

void KestroClient::ExposureWindowHeight(long height)
{
    ExposureWindow(height, kWindowHeight, &KestroClient::ExposureWindowTop, false,
                   "0 <= cpEXPOSURE_WINDOW_HEIGHT <= max_height - cpEXPOSURE_WINDOW_TOP");
}

long KestroClient::ExposureWindowLeft()
{
    return ReadPage3(kWindowLeft);
}

long KestroClient::ExposureWindowTop()
{
    return ReadPage3(kWindowTop);
}

long KestroClient::ExposureWindowWidth()
{
    return ReadPage3(kWindowWidth);
}

long KestroClient::ExposureWindowHeight()
{
    return ReadPage3(kWindowHeight);
}

void KestroClient::ShortExposures(long count)
{
    CheckRange(count, 1, kMaxShortExposures, "[SDK] ShortExposures() 1 <= x <= 80");
    WriteField(3, ExposureCountRegister(), kCountMask, static_cast<std::uint32_t>(count));
    Lighting(lighting);
}

long KestroClient::ShortExposures()
{
    const std::uint8_t reg = ExposureCountRegister();
    shortExposures = static_cast<std::int32_t>(ReadPage3(reg) & kCountMask);
    return shortExposures;
}

void KestroClient::Lightingfix(long fix)
{
    trace = "[KestroClient] Lightingfix.0";
    // any value that the flag can hold
    CheckRange(fix, INT32_MIN, INT32_MAX, "[SDK] Lightingfix() -2147483648 <= x <= 2147483647");
    lightingFix = isQsxga(camera.modelCode) ? static_cast<std::int32_t>(fix) : 0;
}

long KestroClient::Lightingfix()
{
    return lightingFix;
}
