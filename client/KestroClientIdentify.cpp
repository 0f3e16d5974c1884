// Camera identification: model, firmware, protocol, block size and family flags into the camera record.
#include "EVKException.h"
#include "FirmwareVersions.h"
#include "KestroClient.h"

namespace {

constexpr std::uint32_t kBigBlockMark = 725; // page 0 register 6 of cameras that take 2904-byte blocks
constexpr std::uint32_t kDayNightMark = 222;
constexpr std::uint32_t kMiniCameraMark = 0xAAAA;
constexpr std::uint32_t kSubLineCVariantMark = 333;

std::uint32_t flag(bool b)
{
    return b ? 1 : 0;
}

// Firmware version assumed when register 123 reads 0; 0 where the family has none.
std::uint32_t defaultVersion(std::uint32_t model)
{
    switch (model) {
    case cmSXGA:
    case cmSXGA_H264:
    case cmGENERIC:
    case cmUXGA:
    case cmUXGA_H264:
    case cmQXGA:
    case cmQXGA_H264:
        return kDefaultFirmwareSingleSensor;
    case cmQXGA_COMPACT:
    case cmQXGA_COMPACT_H264:
        return kDefaultFirmwareCompact;
    case cmMULTI:
    case cmMULTI_H264:
    case cmMULTI_ALT:
    case cmMULTI_ALT_H264:
        return kDefaultFirmwareMultiSensor;
    default:
        return 0;
    }
}

// Models whose registers 120 and 121 are read from kFirmwareSensorWindowOnPage3 on.
bool readsReg120OnPage3Window(std::uint32_t model)
{
    return IsBaseLineModel(model) || model == cmSXGA_H264 || model == cmUXGA_H264 || model == cmQXGA_H264 ||
           model == cmQSXGA_H264 || model == cmHIRES_H264 || model == cmHD_H264 || model == cmSXGA_H264_R;
}

} // namespace

// The steps, each after its trace mark: clear the record, probe the model code (and with it the
// protocol), the block size and the family flags, the firmware and what it decides, the geometry, the
// window and request caches, then the lighting and the camera's own time-out.
KestroClient::Camera KestroClient::UpdateCamera()
{
    trace = "[KestroClientBase] UpdateCamera.0";
    ClearIdentification();
    trace = "[KestroClientBase] UpdateCamera.1";
    ProbeModelCode();
    trace = "[KestroClientBase] UpdateCamera.2";
    ReadBlockSizeAndFamily();
    trace = "[KestroClientBase] UpdateCamera.3";
    ReadFirmwareAndVariants();
    const std::uint32_t version = ReadFirmwareRegisters();
    UpdateGeometry();
    trace = "[KestroClientBase] UpdateCamera.4";
    ReadIdentificationCaches();
    trace = "[KestroClientBase] UpdateCamera.5";
    ReadLightingAndSetCameraLink(version);
    trace = "[KestroClientBase] UpdateCamera.F";
    return camera;
}

// The words that identification finds out anew; reg118, reg120, reg121 and the family flags keep
// their values until they are written. The newer protocol and the small block size until the camera
// shows otherwise.
void KestroClient::ClearIdentification()
{
    camera.modelCode = 0;
    camera.firmwareVersion = 0;
    camera.miniCamera = 0;
    camera.reg80Bit1 = 0;
    camera.dayNight = 0;
    camera.subLineA = 0;
    camera.subLineB = 0;
    camera.subLineC = 0;
    camera.subLineCVariant = 0;
    mdExtMode = -1;
    oldProtocol = 0;
    blockSize = 1450;
    pool->SetBlockSize(blockSize);
}

// The model code of page 3 register 122; a multi-sensor code may be the alternative one that
// register 98 names. A camera that cannot take the newer protocol's read names fails this on the link
// and is read again under the older protocol, without the register 98 probe.
void KestroClient::ProbeModelCode()
{
    try {
        SetPage(3);
        camera.modelCode = RegisterGet(122);
        if (camera.modelCode == cmMULTI || camera.modelCode == cmMULTI_H264) {
            const std::uint32_t alt = RegisterGet(98);
            if (alt == cmMULTI_ALT || alt == cmMULTI_ALT_H264)
                camera.modelCode = alt;
        }
    } catch (const GIdException&) {
        oldProtocol = 1;
    } catch (...) {
        // anything else leaves protocol and model as they are now
    }
    if (oldProtocol) {
        SetPage(3);
        camera.modelCode = RegisterGet(122);
    }
}

// The block size of page 0 register 6, the family flags of the code as reported, then the sub-lines
// and the replacement code of register 116 and the generic code for one the family does not know.
void KestroClient::ReadBlockSizeAndFamily()
{
    SetPage(0);
    blockSize = RegisterGet(6) == kBigBlockMark ? 2904 : 1450;
    pool->SetBlockSize(blockSize);

    const std::uint32_t reported = camera.modelCode;
    camera.multiSensor = flag(IsMultiSensorModel(reported));
    camera.multiSensorAlt = flag(IsMultiSensorAltModel(reported));
    camera.baseLine = flag(IsBaseLineModel(reported));
    camera.h264Capable = flag(IsH264Code(reported));
    camera.subLineA = flag(reported % 100 == 55);
    camera.compactLine = flag(IsCompactModel(reported));

    SetPage(3);
    if (IsRegister116Model(camera.modelCode)) {
        const std::uint32_t reg116 = RegisterGet(116);
        camera.subLineA = flag(IsSubLineACode(reg116));
        camera.subLineC = flag(reg116 % 100 == 25);
        if (reg116 == cmSXGA_H264_R)
            camera.modelCode = cmSXGA_H264_R;
    }
    if (!IsKnownModel(camera.modelCode))
        camera.modelCode = cmGENERIC;
}

// The firmware of page 3 register 123 as the camera reports it, then the day/night, mini-camera and
// sub-line flags (page 6 register 130 on a multi-sensor camera, page 3 registers on the others).
void KestroClient::ReadFirmwareAndVariants()
{
    SetPage(3);
    camera.firmwareVersion = RegisterGet(123);

    if (camera.multiSensor) {
        SetPage(6);
        camera.dayNight = flag(RegisterGet(130) == kDayNightMark);
        return;
    }
    camera.miniCamera = flag(RegisterGet(26) == kMiniCameraMark);
    camera.dayNight = flag(RegisterGet(66) == kDayNightMark);
    if (!camera.dayNight)
        camera.reg80Bit1 = RegisterGet(80) & 2;
    if (camera.subLineC) {
        camera.dayNight = 1;
        camera.subLineCVariant = flag(RegisterGet(130) == kSubLineCVariantMark);
    }
    const std::uint32_t reg116 = RegisterGet(116) % 100;
    camera.subLineB = flag(reg116 == 10 || reg116 == 15);
}

// The family default for a firmware that reads 0, then registers 118, 120 and 121 where the model and
// the firmware have them; the version in force.
std::uint32_t KestroClient::ReadFirmwareRegisters()
{
    SetPage(3);
    if (camera.firmwareVersion == 0)
        camera.firmwareVersion = defaultVersion(camera.modelCode);
    const std::uint32_t version = camera.firmwareVersion;
    if (version >= kFirmwareRequestWindow)
        camera.reg118 = RegisterGet(118);
    if (camera.compactLine || camera.multiSensor ||
        (version >= kFirmwareSensorWindowOnPage3 && readsReg120OnPage3Window(camera.modelCode))) {
        camera.reg120 = RegisterGet(120);
        camera.reg121 = RegisterGet(121);
    } else {
        camera.reg120 = 0;
        camera.reg121 = 0;
    }
    return version;
}

// A single-sensor camera's windows and the request, quality and resolution it offers; a cache whose
// parameter the camera lacks keeps its value.
void KestroClient::ReadIdentificationCaches()
{
    if (camera.multiSensor) {
        // A multi-sensor camera's windows are not read here; the caches must not keep the previous
        // camera's, from which the lighting setter would compute exposure steps.
        sensorLeft = sensorTop = sensorWidth = sensorHeight = 0;
        blackWhiteLeft = blackWhiteTop = blackWhiteWidth = blackWhiteHeight = 0;
        return;
    }
    UpdateSensorGeometry();
    const auto& available = AvailableTable();
    if (available.Is(cpREQUEST_WIDTH, camera)) {
        requestWidth = static_cast<std::int32_t>(RequestWidth());
        requestHeight = static_cast<std::int32_t>(RequestHeight());
    }
    if (available.Is(cpQUALITY, camera))
        quality = static_cast<std::int32_t>(Quality());
    if (available.Is(cpRESOLUTION, camera))
        resolution = static_cast<std::int32_t>(Resolution());
}

// The mains frequency as the camera holds it: the high byte of register 37 (multi-sensor: 241 + the
// sensor), whatever it is, and 0 only when that read raises EVKParameterUnknown; then the camera's
// own time-out and repeat count where the firmware has them, and the text of registers 171 to 175.
void KestroClient::ReadLightingAndSetCameraLink(std::uint32_t version)
{
    try {
        lighting = static_cast<std::int32_t>(Lighting());
    } catch (const EVKParameterUnknown&) {
        lighting = 0;
    }
    if (version >= kFirmwareCameraTimeout) {
        TimeoutOnCamera(500);
        RepeatFromCamera(3);
    }

    registerText[0] = 0;
    if (version >= kFirmwareRegisterText) {
        for (int i = 0; i < 5; ++i) {
            registerText[i] = static_cast<char>(RegisterGet(static_cast<std::uint8_t>(171 + i)) & 0xFF);
            registerText[i + 1] = 0;
        }
    }
}

void KestroClient::UpdateSensorGeometry()
{
    trace = "[KestroClient] UpdateSensorGeometry.0";
    try {
        sensorLeft = static_cast<std::int32_t>(SensorLeft());
    } catch (const EVKNotSupported&) {
        sensorLeft = 0;
    }
    try {
        sensorTop = static_cast<std::int32_t>(SensorTop());
    } catch (const EVKNotSupported&) {
        sensorTop = 0;
    }
    try {
        sensorWidth = static_cast<std::int32_t>(SensorWidth());
    } catch (const EVKNotSupported&) {
        sensorWidth = static_cast<std::int32_t>(SensorSizeMaxTable().Width(camera));
    }
    try {
        sensorHeight = static_cast<std::int32_t>(SensorHeight());
    } catch (const EVKNotSupported&) {
        sensorHeight = static_cast<std::int32_t>(SensorSizeMaxTable().Height(camera));
    }
    try {
        const auto left = SensorBlackWhiteLeft();
        const auto top = SensorBlackWhiteTop();
        const auto width = SensorBlackWhiteWidth();
        const auto height = SensorBlackWhiteHeight();
        blackWhiteLeft = static_cast<std::int32_t>(left);
        blackWhiteTop = static_cast<std::int32_t>(top);
        blackWhiteWidth = static_cast<std::int32_t>(width);
        blackWhiteHeight = static_cast<std::int32_t>(height);
    } catch (const EVKNotSupported&) {
        blackWhiteLeft = blackWhiteTop = blackWhiteWidth = blackWhiteHeight = 0;
    }
}

void KestroClient::Reidentify()
{
    SetPage(3);
    if (camera.multiSensor) {
        RegisterSet(85, 0);
    } else {
        RegisterSet(16, static_cast<std::int32_t>(RegisterGet(16)));
        RegisterSet(14, 0);
    }
    UpdateCamera();
}
