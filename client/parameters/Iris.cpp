// Iris and day/night parameters: the automatic iris, its reposition, and the day/night switch.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "EVKException.h"
#include "GUtil.h"
#include "KestroClient.h"

namespace {

// Page 3 register 81:
//   bits 15..3  (other use)   bit 2  reposition flag   bits 1..0  iris enable
constexpr std::uint8_t kIrisControl = 81;
constexpr std::uint32_t kIrisEnableBits = 3;
constexpr std::uint32_t kIrisReposBit = 4;
constexpr std::uint32_t kIrisControlBits = 7;
constexpr std::uint8_t kIrisGain = 83;
constexpr std::uint8_t kIrisSpeed = 84;
constexpr std::uint8_t kIrisReposFStops = 96;
constexpr std::uint8_t kIrisReposFStopsMin = 97;
constexpr std::uint8_t kIrisReposPeriod = 99;
constexpr std::uint8_t kIrisReposStabPeriod = 101;

// Day/night registers: page 3 of most models, the compact pair's own on page 3, and page 6 of the
// multi-sensor cameras (the night trigger there is register 127, the page register itself).
constexpr std::uint8_t kDayNightMode = 64;
constexpr std::uint8_t kNightTrigger = 62;
constexpr std::uint8_t kDayTrigger = 63;
constexpr std::uint8_t kCompactDayNightMode = 80;
constexpr std::uint8_t kCompactNightTrigger = 85;
constexpr std::uint8_t kCompactDayTrigger = 96;
constexpr std::uint8_t kMultiDayNightMode = 129;
constexpr long kMultiNightTrigger = 127;
constexpr std::uint8_t kMultiDayTrigger = 128;
constexpr std::int32_t kMultiDayNightPage = 6;

// The compact pair's register 80 for day/night modes 0, 1, 2 (the whole register is written).
constexpr std::int32_t kCompactModeCodes[] = {0, 0x200, 0x300};

// The largest f-stop code; 2^8 is cut to it.
constexpr long kLargestFStopCode = 255;

// Reposition steps x (1 to 15) as the register holds them: 2^((x + 1) / 2), rounded.
long fStopCode(long x)
{
    const long double code = std::trunc(std::pow(2.0L, (x + 1) / 2.0L) + 0.5L);
    return std::min(kLargestFStopCode, static_cast<long>(code));
}

// The steps back from the register; 0 has no steps.
long fStops(std::uint32_t v)
{
    if (v == 0)
        throw EVKParameterUnknown();
    if (v == 1)
        return 0;
    return static_cast<long>(std::trunc(2 * std::log2(static_cast<long double>(v)) - 1 + 0.5L));
}

// The compact pair's trigger steps x as register values: 8 * 2^(x / 2), rounded.
long triggerCode(long x)
{
    return static_cast<long>(std::trunc(8 * std::pow(2.0L, x / 2.0L) + 0.5L));
}

// The steps back from the register. The setter never writes 0, which has no logarithm: such a
// register decodes to no step.
long triggerSteps(std::uint32_t v, const char* getter)
{
    if (v == 0)
        throw EVKParameterUnknown(std::string("[SDK] ") + getter + "() unknown");
    return static_cast<long>(std::trunc(2 * std::log2(v / 8.0L) + 0.5L));
}

// Register units per 20 seconds of the reposition periods.
long periodUnits(std::uint32_t model)
{
    const bool fine = model == cmSXGA || model == cmSXGA_H264 || model == cmUXGA || model == cmUXGA_H264;
    return fine ? 1440 : 1200;
}

// A reposition period of 0 to 900 seconds in the model's register units, and back.
long periodCode(long seconds, std::uint32_t model)
{
    return seconds * periodUnits(model) / 20;
}

long periodSeconds(std::uint32_t v, std::uint32_t model)
{
    return v * 20u / static_cast<std::uint32_t>(periodUnits(model));
}

// Whether the setter writes a register that is the compact pair's black-and-white window: 81 its
// left, 83 its width, 84 its height (the reposition registers 96 to 101 serve the iris there too;
// 96 is also the compact pair's day trigger).
bool writesCompactBlackWhiteWindow(CAMERA_PARAMETER parameter)
{
    return parameter == cpIRIS_ENABLED || parameter == cpIRIS_GAIN || parameter == cpIRIS_SPEED;
}

} // namespace

// Multi-sensor cameras have no iris. On the compact pair the enable, gain and speed setters would
// move the black-and-white window, so they are refused there; every other model takes them all.
void KestroClient::IrisSetterSupport(const char* name, CAMERA_PARAMETER parameter, long value) const
{
    if (camera.multiSensor || (IsCompactModel(camera.modelCode) && writesCompactBlackWhiteWindow(parameter)))
        throw EVKNotSupported(formatText("[SDK] camera %ld does not support %s(%ld)",
                                         static_cast<long>(camera.modelCode), name, value));
}

void KestroClient::IrisGetterSupport(const char* name) const
{
    if (camera.multiSensor)
        throw EVKNotSupported(std::string("[SDK] ") + name + "() parameter is not supported");
}

// Page 3 register reg := value, once the setter has tested support and range.
void KestroClient::IrisSet(std::uint8_t reg, long value)
{
    SetPage(3);
    RegisterSet(reg, static_cast<std::int32_t>(value));
}

// Support test, then page 3 register reg.
long KestroClient::IrisGet(const char* name, std::uint8_t reg)
{
    IrisGetterSupport(name);
    return ReadPage3(reg);
}

void KestroClient::IrisEnable(long on)
{
    IrisSetterSupport("IrisEnable", cpIRIS_ENABLED, on);
    const auto held = static_cast<std::uint32_t>(IrisReposEnable());
    SetPage(3);
    RegisterSet(kIrisControl,
                static_cast<std::int32_t>(on ? held | kIrisControlBits : held & ~kIrisControlBits));
}

long KestroClient::IrisEnable()
{
    return IrisGet("IrisEnable", kIrisControl) & kIrisEnableBits;
}

long KestroClient::IrisReposEnable()
{
    return IrisGet("IrisReposEnable", kIrisControl) & kIrisReposBit;
}

void KestroClient::IrisSpeed(long speed)
{
    IrisSetterSupport("IrisSpeed", cpIRIS_SPEED, speed);
    CheckRange(speed, 1, 255, "[SDK] IrisSpeed must be: 1 <= x <= 255");
    IrisSet(kIrisSpeed, speed);
}

long KestroClient::IrisSpeed()
{
    return IrisGet("IrisSpeed", kIrisSpeed);
}

void KestroClient::IrisGain(long gain)
{
    IrisSetterSupport("IrisGain", cpIRIS_GAIN, gain);
    CheckRange(gain, 8, 255, "[SDK] IrisGain must be: 8 <= x <= 255");
    IrisSet(kIrisGain, gain);
}

long KestroClient::IrisGain()
{
    return IrisGet("IrisGain", kIrisGain);
}

void KestroClient::IrisReposFStops(long steps)
{
    IrisSetterSupport("IrisReposFStops", cpIRIS_REPOSITION_F_STOPS, steps);
    CheckRange(steps, 1, 15, "[SDK] must be: 1 <= x <= 15");
    IrisSet(kIrisReposFStops, fStopCode(steps));
}

long KestroClient::IrisReposFStops()
{
    return fStops(IrisGet("IrisReposFStops", kIrisReposFStops));
}

void KestroClient::IrisReposFStopsMin(long steps)
{
    IrisSetterSupport("IrisReposFStopsMin", cpIRIS_REPOSITION_F_STOPS_MIN, steps);
    CheckRange(steps, 1, 15, "[SDK] IrisReposFStopsMin must be: 1 <= x <= 15");
    IrisSet(kIrisReposFStopsMin, fStopCode(steps));
}

long KestroClient::IrisReposFStopsMin()
{
    return fStops(IrisGet("IrisReposFStopsMin", kIrisReposFStopsMin));
}

void KestroClient::IrisReposPeriod(long seconds)
{
    IrisSetterSupport("IrisReposPeriod", cpIRIS_REPOSITION_PERIOD, seconds);
    CheckRange(seconds, 0, 900, "[SDK] IrisReposPeriod must be: 0 <= x <= 900");
    IrisSet(kIrisReposPeriod, periodCode(seconds, camera.modelCode));
}

long KestroClient::IrisReposPeriod()
{
    return periodSeconds(IrisGet("IrisReposPeriod", kIrisReposPeriod), camera.modelCode);
}

void KestroClient::IrisReposStabPeriod(long seconds)
{
    IrisSetterSupport("IrisReposStabPeriod", cpIRIS_REPOSITION_STABLE_PERIOD, seconds);
    CheckRange(seconds, 0, 900, "[SDK] IrisReposStabPeriod must be: 0 <= x <= 900");
    IrisSet(kIrisReposStabPeriod, periodCode(seconds, camera.modelCode));
}

long KestroClient::IrisReposStabPeriod()
{
    return periodSeconds(IrisGet("IrisReposStabPeriod", kIrisReposStabPeriod), camera.modelCode);
}

// A multi-sensor camera without day/night: "[SDK] camera M ver V does not support P(x)" for a
// setter's value x, without "(x)" for a getter.
void KestroClient::DayNightSupport(const char* parameter, const long* value) const
{
    if (!camera.multiSensor || camera.dayNight)
        return;
    const long model = camera.modelCode;
    const long version = camera.firmwareVersion;
    if (value)
        throw EVKNotSupported(formatText("[SDK] camera %ld ver %ld does not support %s(%ld)", model, version,
                                         parameter, *value));
    throw EVKNotSupported(
        formatText("[SDK] camera %ld ver %ld does not support %s", model, version, parameter));
}

void KestroClient::DayNightMode(long mode)
{
    CheckRange(mode, 0, 2, "[SDK] cpDAY_NIGHT_MODE must be: 0 <= x <= 2");
    DayNightSupport("cpDAY_NIGHT_MODE", &mode);
    if (camera.multiSensor) {
        SetPage(kMultiDayNightPage);
        RegisterSet(kMultiDayNightMode, static_cast<std::int32_t>(mode));
        return;
    }
    SetPage(3);
    if (IsCompactModel(camera.modelCode))
        RegisterSet(kCompactDayNightMode, kCompactModeCodes[mode]);
    else
        RegisterSet(kDayNightMode, static_cast<std::int32_t>(mode));
}

long KestroClient::DayNightMode()
{
    DayNightSupport("cpDAY_NIGHT_MODE", nullptr);
    if (camera.multiSensor)
        return ReadPage(kMultiDayNightPage, kMultiDayNightMode);
    const std::uint32_t v =
        ReadPage3(IsCompactModel(camera.modelCode) ? kCompactDayNightMode : kDayNightMode);
    if (!IsCompactModel(camera.modelCode))
        return v;
    switch (v) {
    case 0:
    case 3:
        return 0;
    case 0x200:
    case 0x600:
        return 1;
    case 0x300:
    case 0x303:
        return 2;
    default:
        throw EVKParameterUnknown("unknown");
    }
}

void KestroClient::DayNightTriggerNight(long trigger)
{
    DayNightSupport("cpDAY_NIGHT_TRIGGER_NIGHT", &trigger);
    if (camera.multiSensor) {
        // page 6 register 127 is the page register: a write would select a page instead of setting
        // the trigger, so the guard refuses it before the page is selected
        const std::uint8_t reg =
            ParameterRegister("DayNightTriggerNight", kMultiDayNightPage, kMultiNightTrigger);
        SetPage(kMultiDayNightPage);
        RegisterSet(reg, RegisterValue(trigger));
        return;
    }
    if (IsCompactModel(camera.modelCode)) {
        CheckRange(trigger, 0, 18, "[SDK] cpDAY_NIGHT_TRIGGER_NIGHT must be: 0 <= x <= 18");
        long mode = 3;
        try {
            mode = LowLightMode();
        } catch (const EVKParameterUnknown&) {
            mode = 3;
        }
        trigger = std::min(trigger, MaxNightTrigger(mode));
        SetPage(3);
        RegisterSet(kCompactNightTrigger, static_cast<std::int32_t>(triggerCode(trigger)));
        return;
    }
    CheckRange(trigger, 64, 512, "[SDK] cpDAY_NIGHT_TRIGGER_NIGHT must be: 64 <= x <= 512");
    SetPage(3);
    RegisterSet(kNightTrigger, static_cast<std::int32_t>(trigger));
}

long KestroClient::DayNightTriggerNight()
{
    DayNightSupport("cpDAY_NIGHT_TRIGGER_NIGHT", nullptr);
    if (camera.multiSensor)
        return ReadPage(kMultiDayNightPage, kMultiNightTrigger);
    if (IsCompactModel(camera.modelCode))
        return triggerSteps(ReadPage3(kCompactNightTrigger), "DayNightTriggerNight");
    return ReadPage3(kNightTrigger);
}

void KestroClient::DayNightTriggerDay(long trigger)
{
    DayNightSupport("cpDAY_NIGHT_TRIGGER_DAY", &trigger);
    if (camera.multiSensor) {
        SetPage(kMultiDayNightPage);
        RegisterSet(kMultiDayTrigger, RegisterValue(trigger));
        return;
    }
    // page 3 is selected before the range test
    SetPage(3);
    if (IsCompactModel(camera.modelCode)) {
        CheckRange(trigger, 0, 6, "[SDK] cpDAY_NIGHT_TRIGGER_DAY must be: 0 <= x <= 6");
        RegisterSet(kCompactDayTrigger, static_cast<std::int32_t>(triggerCode(trigger)));
        return;
    }
    CheckRange(trigger, 1, 4, "[SDK] cpDAY_NIGHT_TRIGGER_DAY must be: 1 <= x <= 4");
    RegisterSet(kDayTrigger, static_cast<std::int32_t>(trigger));
}

long KestroClient::DayNightTriggerDay()
{
    DayNightSupport("cpDAY_NIGHT_TRIGGER_DAY", nullptr);
    if (camera.multiSensor)
        return ReadPage(kMultiDayNightPage, kMultiDayTrigger);
    if (IsCompactModel(camera.modelCode))
        return triggerSteps(ReadPage3(kCompactDayTrigger), "DayNightTriggerDay");
    return ReadPage3(kDayTrigger);
}
