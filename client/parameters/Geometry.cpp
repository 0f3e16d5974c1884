// Geometry: the sensor, black-and-white and request windows and the nominal image size (the group's
// resolution, qualities and block size are in ImageSettings.cpp).
//
// Page 3 registers of a single-sensor camera (a window as position and size):
//   70 left   71 top   72 width   73 height        sensor window (firmware 51617 and above)
//   page 4:  4 width + 7   3 height + 7             sensor window size before firmware 51617
//   81 left   82 top   83 width   84 height        black-and-white window (the compact pair)
//   103 left  104 top  105 right  106 bottom       request window (corners)
// A multi-sensor camera keeps its windows as corners on page 3:
//   212 left  213 right  214 top  215 bottom       full resolution
//   216 left  217 right  218 top  219 bottom       half resolution, in units of two pixels
//   220 + s left  224 + s right  228 + s top  232 + s bottom     zoom window of sensor s
#include <algorithm>

#include "EVKException.h"
#include "FirmwareVersions.h"
#include "GUtil.h"
#include "ImageResolution.h"
#include "KestroClient.h"

namespace {

constexpr long kOldSizeOffset = 7;
constexpr long kNarrowest = 320; // the least window width
constexpr long kLowest = 240;    // the least window height
constexpr long kRegisterMax = 65535;

// Alignment grids: positions 32 across and 2 down, sizes 32 across and 8 (sensor) or 16 down.
constexpr std::int32_t kAcross = 32;
constexpr std::int32_t kDown = 2;
constexpr std::int32_t kSensorHeightStep = 8;
constexpr std::int32_t kHeightStep = 16;

constexpr const char* kLeftRefusal = "left ordinate out of range";
constexpr const char* kTopRefusal = "top ordinate out of range";
constexpr const char* kWidthRefusal = "width out of range";
constexpr const char* kHeightRefusal = "height out of range";

// The largest sensor window of the camera's model.
std::int32_t maxWidth(const KestroClientInherit1::Camera& camera)
{
    return static_cast<std::int32_t>(KestroClientInherit1::SensorSizeMaxTable().Width(camera));
}

std::int32_t maxHeight(const KestroClientInherit1::Camera& camera)
{
    return static_cast<std::int32_t>(KestroClientInherit1::SensorSizeMaxTable().Height(camera));
}

// The black-and-white window lies in the SXGA sensor whatever the camera's model.
KestroClientInherit1::Camera blackWhiteBound()
{
    KestroClientInherit1::Camera bound;
    bound.modelCode = cmSXGA;
    return bound;
}

// position + size > max, without overflow.
bool pastEnd(std::int32_t max, std::int32_t position, std::int32_t size)
{
    return std::int64_t{position} + size > max;
}

} // namespace

const KestroClient::WindowAxis KestroClient::kSensorAcross = {
    .position = cpSENSOR_LEFT,
    .size = cpSENSOR_WIDTH,
    .readPosition = &KestroClient::SensorLeft,
    .readSize = &KestroClient::SensorWidth,
    .writePosition = &KestroClient::WriteSensorLeft,
    .writeSize = &KestroClient::WriteSensorWidth,
    .positionCache = &KestroClient::sensorLeft,
    .sizeCache = &KestroClient::sensorWidth,
    .positionStep = kAcross,
    .sizeStepWhenPositioned = kAcross,
    .sizeStep = kAcross,
    .leastSize = kNarrowest,
    .corners = true,
    .bound = nullptr,
};
const KestroClient::WindowAxis KestroClient::kSensorDown = {
    .position = cpSENSOR_TOP,
    .size = cpSENSOR_HEIGHT,
    .readPosition = &KestroClient::SensorTop,
    .readSize = &KestroClient::SensorHeight,
    .writePosition = &KestroClient::WriteSensorTop,
    .writeSize = &KestroClient::WriteSensorHeight,
    .positionCache = &KestroClient::sensorTop,
    .sizeCache = &KestroClient::sensorHeight,
    .positionStep = kDown,
    .sizeStepWhenPositioned = kHeightStep,
    .sizeStep = kSensorHeightStep,
    .leastSize = kLowest,
    .corners = true,
    .bound = nullptr,
};
const KestroClient::WindowAxis KestroClient::kBlackWhiteAcross = {
    .position = cpSENSOR_BLACK_WHITE_LEFT,
    .size = cpSENSOR_BLACK_WHITE_WIDTH,
    .readPosition = &KestroClient::SensorBlackWhiteLeft,
    .readSize = &KestroClient::SensorBlackWhiteWidth,
    .writePosition = &KestroClient::WriteSensorBlackWhiteLeft,
    .writeSize = &KestroClient::WriteSensorBlackWhiteWidth,
    .positionCache = &KestroClient::blackWhiteLeft,
    .sizeCache = &KestroClient::blackWhiteWidth,
    .positionStep = kAcross,
    .sizeStepWhenPositioned = kAcross,
    .sizeStep = kAcross,
    .leastSize = kNarrowest,
    .corners = false,
    .bound = nullptr,
};
const KestroClient::WindowAxis KestroClient::kBlackWhiteDown = {
    .position = cpSENSOR_BLACK_WHITE_TOP,
    .size = cpSENSOR_BLACK_WHITE_HEIGHT,
    .readPosition = &KestroClient::SensorBlackWhiteTop,
    .readSize = &KestroClient::SensorBlackWhiteHeight,
    .writePosition = &KestroClient::WriteSensorBlackWhiteTop,
    .writeSize = &KestroClient::WriteSensorBlackWhiteHeight,
    .positionCache = &KestroClient::blackWhiteTop,
    .sizeCache = &KestroClient::blackWhiteHeight,
    .positionStep = kDown,
    .sizeStepWhenPositioned = kHeightStep,
    .sizeStep = kHeightStep,
    .leastSize = kLowest,
    .corners = false,
    .bound = nullptr,
};
const KestroClient::WindowAxis KestroClient::kRequestAcross = {
    .position = cpREQUEST_LEFT,
    .size = cpREQUEST_WIDTH,
    .readPosition = &KestroClient::RequestLeft,
    .readSize = &KestroClient::RequestWidth,
    .writePosition = &KestroClient::WriteRequestLeft,
    .writeSize = &KestroClient::WriteRequestWidth,
    .positionCache = nullptr,
    .sizeCache = nullptr,
    .positionStep = kAcross,
    .sizeStepWhenPositioned = kAcross,
    .sizeStep = kAcross,
    .leastSize = kNarrowest,
    .corners = true,
    .bound = &KestroClient::SensorWidth,
};
const KestroClient::WindowAxis KestroClient::kRequestDown = {
    .position = cpREQUEST_TOP,
    .size = cpREQUEST_HEIGHT,
    .readPosition = &KestroClient::RequestTop,
    .readSize = &KestroClient::RequestHeight,
    .writePosition = &KestroClient::WriteRequestTop,
    .writeSize = &KestroClient::WriteRequestHeight,
    .positionCache = nullptr,
    .sizeCache = nullptr,
    .positionStep = kDown,
    .sizeStepWhenPositioned = kHeightStep,
    .sizeStep = kHeightStep,
    .leastSize = kLowest,
    .corners = true,
    .bound = &KestroClient::SensorHeight,
};

void KestroClient::AlignPositionThenSize(std::int32_t max, std::int32_t positionStep, std::int32_t sizeStep,
                                         std::int32_t& position, std::int32_t& size)
{
    position = RoundToNearestMultiple(position, positionStep);
    if (pastEnd(max, position, size))
        size = max - position;
    size = RoundToNearestMultiple(size, sizeStep);
    if (pastEnd(max, position, size))
        size -= sizeStep;
}

void KestroClient::AlignSizeThenPosition(std::int32_t max, std::int32_t positionStep, std::int32_t sizeStep,
                                         std::int32_t& position, std::int32_t& size)
{
    size = RoundToNearestMultiple(size, sizeStep);
    if (pastEnd(max, position, size))
        position = max - size;
    position = RoundToNearestMultiple(position, positionStep);
    if (pastEnd(max, position, size))
        position -= positionStep;
}

// A position of the sensor or black-and-white window, range-tested by the caller: the partner size
// is the camera's where the camera offers it (else the cached one), kept within the least and the
// largest size as the size setters keep it, and aligned to end within the sensor from the new
// position. It is written again when that differs from the cached size or from the size the camera
// held: another client or a state file may have changed the camera since the cache was filled, in
// bounds or out of them, and a size left as the camera held it could run past the sensor's end from
// the new position. So the window ends within the sensor, and camera and cache agree. A window kept
// as corners has its far corner written again whenever the size is offered, since the far corner
// stays where it was when the position moves.
void KestroClient::SetWindowPosition(const WindowAxis& axis, std::int32_t max, long position)
{
    const bool offered = AvailableTable().Is(axis.size, camera);
    long partner = this->*axis.sizeCache;
    if (offered)
        partner = (this->*axis.readSize)();
    auto p = static_cast<std::int32_t>(position);
    auto size = static_cast<std::int32_t>(std::clamp<long>(partner, axis.leastSize, max));
    AlignPositionThenSize(max, axis.positionStep, axis.sizeStepWhenPositioned, p, size);
    (this->*axis.writePosition)(p);
    const bool corners = axis.corners && camera.multiSensor;
    if (offered && (this->*axis.sizeCache != size || partner != size || corners))
        (this->*axis.writeSize)(size);
}

// A size of the sensor or black-and-white window, clamped or range-tested by the caller: the partner
// position moves where the window would pass max, and is written when the aligned position differs
// from the cached one or from the one the camera held (as for the partner size of a position). A
// window kept as corners gets a moved position first, so that its far corner is written from the
// position the camera then holds.
void KestroClient::SetWindowSize(const WindowAxis& axis, std::int32_t max, long size)
{
    const bool offered = AvailableTable().Is(axis.position, camera);
    long partner = this->*axis.positionCache;
    if (offered)
        partner = (this->*axis.readPosition)();
    auto position = static_cast<std::int32_t>(partner);
    auto z = static_cast<std::int32_t>(size);
    AlignSizeThenPosition(max, axis.positionStep, axis.sizeStep, position, z);
    const bool move = offered && (this->*axis.positionCache != position || partner != position);
    const bool positionFirst = move && axis.corners && camera.multiSensor;
    if (positionFirst)
        (this->*axis.writePosition)(position);
    (this->*axis.writeSize)(z);
    if (move && !positionFirst)
        (this->*axis.writePosition)(position);
}

// Single-sensor request window: bound and partner are read from the camera before the range test,
// the partner is kept within the least size and the bound, and both corners are written, the
// position first, so that the far corner is the new position plus the size.
void KestroClient::SetRequestPosition(const WindowAxis& axis, long position, long smallest,
                                      const char* refusal)
{
    const long bound = (this->*axis.bound)();
    const long partner = (this->*axis.readSize)();
    CheckRange(position, 0, bound - smallest, refusal);
    auto p = static_cast<std::int32_t>(position);
    // the range test has made sure that the bound holds the least size
    auto size = static_cast<std::int32_t>(std::clamp<long>(partner, axis.leastSize, bound));
    AlignPositionThenSize(static_cast<std::int32_t>(bound), axis.positionStep, axis.sizeStepWhenPositioned, p,
                          size);
    (this->*axis.writePosition)(p);
    (this->*axis.writeSize)(size);
}

void KestroClient::SetRequestSize(const WindowAxis& axis, long size, long smallest, const char* refusal)
{
    const long bound = (this->*axis.bound)();
    const long partner = (this->*axis.readPosition)();
    CheckRange(size, smallest, bound, refusal);
    auto position = static_cast<std::int32_t>(partner);
    auto z = static_cast<std::int32_t>(size);
    AlignSizeThenPosition(static_cast<std::int32_t>(bound), axis.positionStep, axis.sizeStep, position, z);
    (this->*axis.writePosition)(position);
    (this->*axis.writeSize)(z);
}

// --- sensor window ---

void KestroClient::SensorLeft(long left)
{
    const std::int32_t max = maxWidth(camera);
    CheckRange(left, 0, max - kNarrowest, kLeftRefusal);
    SetWindowPosition(kSensorAcross, max, left);
}

void KestroClient::SensorTop(long top)
{
    const std::int32_t max = maxHeight(camera);
    CheckRange(top, 0, max - kLowest, kTopRefusal);
    SetWindowPosition(kSensorDown, max, top);
}

// Clamped into the least and the largest width, never refused.
void KestroClient::SensorWidth(long width)
{
    const std::int32_t max = maxWidth(camera);
    SetWindowSize(kSensorAcross, max, std::clamp<long>(width, kNarrowest, max));
}

void KestroClient::SensorHeight(long height)
{
    const std::int32_t max = maxHeight(camera);
    SetWindowSize(kSensorDown, max, std::clamp<long>(height, kLowest, max));
}

void KestroClient::WriteSensorLeft(long left)
{
    SetPage(3);
    if (!camera.multiSensor)
        RegisterSet(70, RegisterValue(left));
    else if (msResolution == imHALF)
        RegisterSet(216, RegisterValue(left / 2));
    else
        RegisterSet(212, RegisterValue(left));
    sensorLeft = static_cast<std::int32_t>(left);
}

void KestroClient::WriteSensorTop(long top)
{
    SetPage(3);
    if (!camera.multiSensor)
        RegisterSet(71, RegisterValue(top));
    else if (msResolution == imHALF)
        RegisterSet(218, RegisterValue(top / 2));
    else
        RegisterSet(214, RegisterValue(top));
    sensorTop = static_cast<std::int32_t>(top);
}

void KestroClient::WriteSensorCorner(std::uint8_t edge, std::uint8_t halfEdge, long size,
                                     long (KestroClient::*origin)())
{
    const long corner = size + (this->*origin)();
    if (msResolution == imHALF)
        RegisterSet(halfEdge, RegisterValue(corner / 2));
    else
        RegisterSet(edge, RegisterValue(corner));
}

namespace {

// The flicker registers follow a window width only at a mains frequency that the lighting setter
// takes. Identification caches the frequency byte as the camera holds it, which may be neither 50 nor
// 60 (0 included): then a width write ends with the width, as the lighting setter would refuse that
// frequency and so report a width that the camera holds as refused.
bool followsMains(std::int32_t hz)
{
    return hz == 50 || hz == 60;
}

} // namespace

// The width, then the flicker registers for it with the cached mains frequency when it is 50 or 60.
void KestroClient::WriteSensorWidth(long width)
{
    if (camera.multiSensor) {
        WriteSensorCorner(213, 217, width, &KestroClient::SensorLeft);
    } else if (Version() >= kFirmwareSensorWindowOnPage3) {
        SetPage(3);
        RegisterSet(72, RegisterValue(width));
    } else {
        SetPage(4);
        RegisterSet(4, RegisterValue(width + kOldSizeOffset));
    }
    sensorWidth = static_cast<std::int32_t>(width);
    if (followsMains(lighting))
        Lighting(lighting);
}

void KestroClient::WriteSensorHeight(long height)
{
    if (camera.multiSensor) {
        WriteSensorCorner(215, 219, height, &KestroClient::SensorTop);
    } else if (Version() >= kFirmwareSensorWindowOnPage3) {
        SetPage(3);
        RegisterSet(73, RegisterValue(height));
    } else {
        SetPage(4);
        RegisterSet(3, RegisterValue(height + kOldSizeOffset));
    }
    sensorHeight = static_cast<std::int32_t>(height);
}

long KestroClient::SensorLeft()
{
    if (!camera.multiSensor)
        return ReadPage3(70);
    return msResolution == imHALF ? ReadPage3(216) * 2L : ReadPage3(212);
}

long KestroClient::SensorTop()
{
    if (!camera.multiSensor)
        return ReadPage3(71);
    return msResolution == imHALF ? ReadPage3(218) * 2L : ReadPage3(214);
}

// Width or height of the sensor window. Single sensor: page 3 register reg, or on firmware up to
// 51616 page 4 register oldReg minus 7 (page 4 stays selected). Multi-sensor: the far edge register
// (half resolution: its half-scale twin times 2) minus the near edge.
long KestroClient::SensorExtent(std::uint8_t reg, std::uint8_t oldReg, std::uint8_t edge,
                                std::uint8_t halfEdge, long (KestroClient::*nearEdge)())
{
    if (!camera.multiSensor) {
        if (Version() >= kFirmwareSensorWindowOnPage3)
            return ReadPage3(reg);
        SetPage(4);
        return static_cast<long>(RegisterGet(oldReg)) - kOldSizeOffset;
    }
    SetPage(3);
    const long origin = (this->*nearEdge)();
    const long far = msResolution == imHALF ? RegisterGet(halfEdge) * 2L : RegisterGet(edge);
    return far - origin;
}

long KestroClient::SensorWidth()
{
    return SensorExtent(72, 4, 213, 217, &KestroClient::SensorLeft);
}

long KestroClient::SensorHeight()
{
    return SensorExtent(73, 3, 215, 219, &KestroClient::SensorTop);
}

// --- black-and-white window ---

void KestroClient::SensorBlackWhiteLeft(long left)
{
    const std::int32_t max = maxWidth(blackWhiteBound());
    CheckRange(left, 0, max - kNarrowest, "left balck-white ordinate out of range");
    SetWindowPosition(kBlackWhiteAcross, max, left);
}

void KestroClient::SensorBlackWhiteTop(long top)
{
    const std::int32_t max = maxHeight(blackWhiteBound());
    CheckRange(top, 0, max - kLowest, kTopRefusal);
    SetWindowPosition(kBlackWhiteDown, max, top);
}

void KestroClient::SensorBlackWhiteWidth(long width)
{
    const std::int32_t max = maxWidth(blackWhiteBound());
    CheckRange(width, kNarrowest, max, kWidthRefusal);
    SetWindowSize(kBlackWhiteAcross, max, width);
}

void KestroClient::SensorBlackWhiteHeight(long height)
{
    const std::int32_t max = maxHeight(blackWhiteBound());
    CheckRange(height, kLowest, max, kHeightRefusal);
    SetWindowSize(kBlackWhiteDown, max, height);
}

void KestroClient::WriteSensorBlackWhiteLeft(long left)
{
    SetPage(3);
    RegisterSet(81, RegisterValue(left));
    blackWhiteLeft = static_cast<std::int32_t>(left);
}

void KestroClient::WriteSensorBlackWhiteTop(long top)
{
    SetPage(3);
    RegisterSet(82, RegisterValue(top));
    blackWhiteTop = static_cast<std::int32_t>(top);
}

// The width, then the flicker registers for it with the cached mains frequency when it is 50 or 60.
void KestroClient::WriteSensorBlackWhiteWidth(long width)
{
    SetPage(3);
    RegisterSet(83, RegisterValue(width));
    blackWhiteWidth = static_cast<std::int32_t>(width);
    if (followsMains(lighting))
        Lighting(lighting);
}

void KestroClient::WriteSensorBlackWhiteHeight(long height)
{
    SetPage(3);
    RegisterSet(84, RegisterValue(height));
    blackWhiteHeight = static_cast<std::int32_t>(height);
}

long KestroClient::SensorBlackWhiteLeft()
{
    return ReadPage3(81);
}

long KestroClient::SensorBlackWhiteTop()
{
    return ReadPage3(82);
}

long KestroClient::SensorBlackWhiteWidth()
{
    return ReadPage3(83);
}

long KestroClient::SensorBlackWhiteHeight()
{
    return ReadPage3(84);
}

// --- request window ---

// A multi-sensor request edge: the register of the selected resolution, written as given (the far
// corners as the size plus the near corner the camera holds), without range test or alignment; with
// any other resolution nothing is written.
void KestroClient::WriteMultiRequest(std::uint8_t full, std::uint8_t half, std::uint8_t zoom, long value,
                                     long (KestroClient::*origin)())
{
    std::uint8_t reg = 0;
    switch (msResolution) {
    case imFULL:
        reg = full;
        break;
    case imHALF:
        reg = half;
        break;
    case imZOOM:
        reg = static_cast<std::uint8_t>(zoom + sensorIndex);
        break;
    default:
        return;
    }
    long written = value;
    if (origin) {
        const long near = (this->*origin)();
        // a value beyond the register is refused as it stands, before a sum could pass the long's range
        written = value > kRegisterMax ? value : value + near;
    } else {
        SetPage(3);
    }
    RegisterSet(reg, RegisterValue(written));
}

void KestroClient::RequestLeft(long left)
{
    if (camera.multiSensor)
        WriteMultiRequest(212, 216, 220, left, nullptr);
    else
        SetRequestPosition(kRequestAcross, left, kNarrowest, kLeftRefusal);
}

void KestroClient::RequestTop(long top)
{
    if (camera.multiSensor)
        WriteMultiRequest(214, 218, 228, top, nullptr);
    else
        SetRequestPosition(kRequestDown, top, kLowest, kTopRefusal);
}

void KestroClient::RequestWidth(long width)
{
    if (camera.multiSensor)
        WriteMultiRequest(213, 217, 224, width, &KestroClient::RequestLeft);
    else
        SetRequestSize(kRequestAcross, width, kNarrowest, kWidthRefusal);
}

void KestroClient::RequestHeight(long height)
{
    if (camera.multiSensor)
        WriteMultiRequest(215, 219, 232, height, &KestroClient::RequestTop);
    else
        SetRequestSize(kRequestDown, height, kLowest, kHeightRefusal);
}

void KestroClient::WriteRequestLeft(long left)
{
    SetPage(3);
    RegisterSet(103, RegisterValue(left));
}

void KestroClient::WriteRequestTop(long top)
{
    SetPage(3);
    RegisterSet(104, RegisterValue(top));
}

// The far corner from the left the camera holds.
void KestroClient::WriteRequestWidth(long width)
{
    const long right = width + RequestLeft();
    RegisterSet(105, RegisterValue(right));
    requestWidth = static_cast<std::int32_t>(width);
}

void KestroClient::WriteRequestHeight(long height)
{
    const long bottom = height + RequestTop();
    RegisterSet(106, RegisterValue(bottom));
    requestHeight = static_cast<std::int32_t>(height);
}

// The multi-sensor register of a request edge for the selected resolution (zoom: per sensor).
long KestroClient::MultiRequestRegister(const char* getter, std::uint8_t full, std::uint8_t half,
                                        std::uint8_t zoom)
{
    switch (msResolution) {
    case imFULL:
        return full;
    case imHALF:
        return half;
    case imZOOM:
        return zoom + sensorIndex;
    default:
        throw EVKParameterUnknown(std::string("[SDK] ") + getter + "() bad multisensor_resolution");
    }
}

long KestroClient::RequestLeft()
{
    if (!camera.multiSensor)
        return ReadPage3(103);
    return ReadPage3(static_cast<std::uint8_t>(MultiRequestRegister("RequestLeft", 212, 216, 220)));
}

long KestroClient::RequestTop()
{
    if (!camera.multiSensor)
        return ReadPage3(104);
    return ReadPage3(static_cast<std::uint8_t>(MultiRequestRegister("RequestTop", 214, 218, 228)));
}

long KestroClient::RequestWidth()
{
    const auto reg = camera.multiSensor ? MultiRequestRegister("RequestWidth", 213, 217, 224) : 105;
    const long right = ReadPage3(static_cast<std::uint8_t>(reg));
    return right - RequestLeft();
}

long KestroClient::RequestHeight()
{
    const auto reg = camera.multiSensor ? MultiRequestRegister("RequestHeight", 215, 219, 232) : 106;
    const long bottom = ReadPage3(static_cast<std::uint8_t>(reg));
    return bottom - RequestTop();
}

// --- nominal image size ---

void KestroClient::Width(long width)
{
    CheckRange(width, kNarrowest, maxWidth(camera), "[SDK] cpWIDTH out of range");
    requestedWidth = static_cast<std::int32_t>(width);
}

long KestroClient::Width()
{
    return requestedWidth;
}

void KestroClient::Height(long height)
{
    CheckRange(height, kLowest, maxHeight(camera), "[SDK] cpHEIGHT out of range");
    requestedHeight = static_cast<std::int32_t>(height);
    requestedHeightCopy = requestedHeight;
}

long KestroClient::Height()
{
    return requestedHeight;
}
