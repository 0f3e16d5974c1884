// Capability tables: which parameters a camera offers, and each model's largest sensor.
#include <initializer_list>
#include <utility>

#include "EVKException.h"
#include "FirmwareVersions.h"
#include "KestroClientInherit1.h"

// Decides whether a camera offers a parameter by testing three tables that the Available
// constructor fills once: the parameter set of the camera's model code, the growing set of its
// firmware version, and a set chosen by its register 118 value. A parameter counts only when all
// three tables hold it. AvailableReason is a global that each Is call resets and then gives one
// bit per test passed (1 model, 2 firmware, 4 register 118), so after a refusal a caller can read
// which test refused. SensorSizeMax maps each model code to its largest sensor width and height
// and throws EVKCameraUnknown for a code it does not list.
std::uint32_t AvailableReason = 0;

namespace {

using ParameterSet = KestroClientInherit1::Available::ParameterSet;
using List = std::initializer_list<CAMERA_PARAMETER>;

// Takes the set by value, so a named set passed in stays as it was; that lets the constructor
// build several sets from one shared base.
ParameterSet with(ParameterSet set, List more)
{
    for (auto p : more)
        set[p] = true;
    return set;
}

// Folds the groups in order; a parameter named in more than one group is just set true again.
ParameterSet with(ParameterSet set, std::initializer_list<List> groups)
{
    for (const List& group : groups)
        set = with(std::move(set), group);
    return set;
}

// Erasing a parameter the set does not hold does nothing.
ParameterSet without(ParameterSet set, List less)
{
    for (auto p : less)
        set.erase(p);
    return set;
}

// Relies on the parameter codes running without gaps from 0 up to kCameraParameterCount - 1.
ParameterSet everyParameter()
{
    ParameterSet set;
    for (int p = 0; p < kCameraParameterCount; ++p)
        set[static_cast<CAMERA_PARAMETER>(p)] = true;
    return set;
}

// The cmGENERIC model's whole set, and the base of every other model's set; it has no day/night,
// iris or request window parameters.
const List kGenericSet = {
    cpBRIGHTNESS,    cpAUTO_EXPOSITION,      cpSATURATION,     cpSHARPNESS,     cpBLUE,
    cpRED,           cpILLUMINATION,         cpLIGHTING,       cpCAMERA_MODE,   cpQUALITY_FULL,
    cpQUALITY_HALF,  cpQUALITY_ZOOM,         cpDOUBLESCAN,     cpROLL,          cpSENSOR_WIDTH,
    cpSENSOR_HEIGHT, cpMS_NUMBER_OF_SENSOR,  cpWIDTH,          cpHEIGHT,        cpSC_ENABLED,
    cpSC_STROBE,     cpSC_ALWAYS_SEND,       cpSC_OUTPUT_HIGH, cpSC_OUTPUT_LOW, cpSC_OPTO_INPUT,
    cpGAMMA,         cpPRIVACY_MASK_ENABLED, cpMD_EXT_MODE,    cpMD_MATRIX_EXT,
};

// The groups of parameters that several sets and firmware rows name.
const List kIris = {cpIRIS_ENABLED,
                    cpIRIS_SPEED,
                    cpIRIS_GAIN,
                    cpIRIS_REPOSITION_F_STOPS,
                    cpIRIS_REPOSITION_F_STOPS_MIN,
                    cpIRIS_REPOSITION_PERIOD,
                    cpIRIS_REPOSITION_STABLE_PERIOD};
const List kDayNight = {cpDAY_NIGHT_MODE, cpDAY_NIGHT_TRIGGER_NIGHT, cpDAY_NIGHT_TRIGGER_DAY};
const List kExposureWindow = {cpEXPOSURE_MODE, cpEXPOSURE_WINDOW_LEFT, cpEXPOSURE_WINDOW_TOP,
                              cpEXPOSURE_WINDOW_WIDTH, cpEXPOSURE_WINDOW_HEIGHT};
const List kSensorOrigin = {cpSENSOR_LEFT, cpSENSOR_TOP};
const List kBlackWhiteWindow = {cpSENSOR_BLACK_WHITE_LEFT, cpSENSOR_BLACK_WHITE_TOP,
                                cpSENSOR_BLACK_WHITE_WIDTH, cpSENSOR_BLACK_WHITE_HEIGHT};
const List kRequestWindow = {cpREQUEST_LEFT,   cpREQUEST_TOP, cpREQUEST_WIDTH,
                             cpREQUEST_HEIGHT, cpQUALITY,     cpRESOLUTION};
const List kMotionDetection = {cpMD_ENABLED,     cpMD_MODE,      cpMD_LEVEL_THRESH,
                               cpMD_TOTAL_ZONES, cpMD_ZONE_SIZE, cpMD_EXPLOSURE_SENSITIVITY,
                               cpMD_MATRIX,      cpMD_DETAIL};
const List kCameraTimeout = {cpTIMEOUT_ON_CAMERA, cpREPEAT_FROM_CAMERA};

// Added to the multi-sensor models once their cpWIDTH and cpHEIGHT have been taken away.
const List kMultiAdds = {
    cpMS_CHANNEL_ENABLE, cpMS_FULL_RES_ENABLE, cpMS_ZOOM_WIN_ENABLE, cpMS_ONE_SHOT_ENABLE,
    cpMS_IS_ZOOMED,      cpMS_QUAD_MODE,       cpMS_EQU_BRIGHTNESS,  cpMS_EQU_COLOR,
};

// One firmware step: the parameters that first appear at this version.
struct VersionRow {
    std::uint32_t version;
    List adds;
};

// Each row holds the row before it plus what it lists. The versions that identification also tests
// are named in FirmwareVersions.h.
const VersionRow kVersionRows[] = {
    {0,
     {cpBRIGHTNESS,
      cpAUTO_EXPOSITION,
      cpSATURATION,
      cpSHARPNESS,
      cpBLUE,
      cpRED,
      cpILLUMINATION,
      cpLIGHTING,
      cpCAMERA_MODE,
      cpROLL,
      cpDAY_NIGHT_MODE,
      cpDAY_NIGHT_TRIGGER_NIGHT,
      cpDAY_NIGHT_TRIGGER_DAY,
      cpSENSOR_LEFT,
      cpSENSOR_TOP,
      cpSENSOR_WIDTH,
      cpSENSOR_HEIGHT,
      cpSENSOR_BLACK_WHITE_LEFT,
      cpSENSOR_BLACK_WHITE_TOP,
      cpSENSOR_BLACK_WHITE_WIDTH,
      cpSENSOR_BLACK_WHITE_HEIGHT,
      cpPER_CENT_IMAGE_RECTANGLE,
      cpMS_NUMBER_OF_SENSOR,
      cpMS_CHANNEL_ENABLE,
      cpMS_FULL_RES_ENABLE,
      cpMS_ZOOM_WIN_ENABLE,
      cpMS_ONE_SHOT_ENABLE,
      cpMS_IS_ZOOMED,
      cpMS_QUAD_MODE,
      cpWIDTH,
      cpHEIGHT,
      cpSHORT_EXPOSURES,
      cpSC_ENABLED,
      cpSC_STROBE,
      cpSC_ALWAYS_SEND,
      cpSC_OUTPUT_HIGH,
      cpSC_OUTPUT_LOW,
      cpSC_OPTO_INPUT,
      cpH264,
      cpBIT_RATE,
      cpLIGHTINGFIX,
      cpMS_EQU_BRIGHTNESS,
      cpMS_EQU_COLOR}},
    {40820, {cpQUALITY_FULL, cpQUALITY_HALF, cpQUALITY_ZOOM, cpDOUBLESCAN}},
    {50217, kIris},
    {52024, kExposureWindow},
    {kFirmwareRequestWindow, kRequestWindow},
    {52109, {cpREQUESTED_BLOCK_SIZE}},
    {61215, kMotionDetection},
    {kFirmwareCameraTimeout, kCameraTimeout},
    {64001, {cpGAMMA, cpBIN_DAY, cpBIN_NIGHT, cpBIN_1080P}},
    {65001, {}},
    {65148, {cpPRIVACY_MASK_ENABLED, cpMD_EXT_MODE, cpMD_MATRIX_EXT}},
};

// The row with the greatest key not above value (keys are ordered greatest first).
bool rowHolds(const KestroClientInherit1::Available::KeyedTable& table, std::uint32_t value,
              CAMERA_PARAMETER p)
{
    // With the greatest-first order, a firmware of 65100 lands on row 65001, which lacks
    // cpPRIVACY_MASK_ENABLED. A value below the smallest key gives end, which counts as not held;
    // the versions table has a row at 0, so firmware never misses it.
    auto row = table.lower_bound(value);
    if (row == table.end())
        return false;
    auto found = row->second.find(p);
    return found != row->second.end() && found->second;
}

// The largest sensor of each listed model; every model in the list gets the same width and height.
struct SizeRow {
    std::uint32_t width;
    std::uint32_t height;
    std::initializer_list<CAMERA_MODEL> models;
};

const SizeRow kSensorSizes[] = {
    {1280, 1024, {cmSXGA, cmSXGA_H264, cmSXGA_H264_R}},
    {1536, 1140, {cmGENERIC}},
    {1600, 1200, {cmUXGA, cmMULTI, cmMULTI_ALT}},
    {1600, 1184, {cmUXGA_H264, cmMULTI_H264, cmMULTI_ALT_H264}},
    {1920, 1096, {cmHD_H264}},
    {2048, 1536, {cmQXGA, cmQXGA_H264, cmQXGA_COMPACT, cmQXGA_COMPACT_H264}},
    {2592, 1944, {cmQSXGA, cmQSXGA_H264}},
    {3648, 2752, {cmHIRES_H264}},
};

} // namespace

KestroClientInherit1::Available::Available()
{
    // Each later set starts from a copy of one built before it, so generic stays the cmGENERIC set
    // even after the others are derived from it.
    const ParameterSet generic = with({}, kGenericSet);
    // the base line and the compact pair add the same groups to it, and then each its own
    const ParameterSet current = with(generic, {kDayNight,
                                                kSensorOrigin,
                                                kRequestWindow,
                                                kMotionDetection,
                                                {cpREQUESTED_BLOCK_SIZE, cpSHORT_EXPOSURES}});
    // Only the base line gets iris, exposure window and camera time-out.
    const ParameterSet base = with(current, {kIris, kExposureWindow, kCameraTimeout});
    // The compact pair gets the black-and-white window and cpPER_CENT_IMAGE_RECTANGLE instead of
    // the base line's groups.
    const ParameterSet compact = with(current, {kBlackWhiteWindow, {cpPER_CENT_IMAGE_RECTANGLE}});
    // Multi-sensor models start from the base line without the plain width and height parameters.
    const ParameterSet multi = with(without(base, {cpWIDTH, cpHEIGHT}), kMultiAdds);

    models[cmGENERIC] = generic;
    for (auto m : {cmSXGA, cmUXGA, cmQXGA})
        models[m] = base;
    models[cmQSXGA] = with(base, {cpLIGHTINGFIX});
    for (auto m : {cmSXGA_H264, cmUXGA_H264, cmQXGA_H264})
        models[m] = with(base, {cpH264});
    for (auto m : {cmQSXGA_H264, cmHD_H264, cmSXGA_H264_R})
        models[m] = with(base, {cpLIGHTINGFIX, cpH264});
    models[cmHIRES_H264] = with(base, {cpLIGHTINGFIX, cpH264, cpBIN_DAY, cpBIN_NIGHT, cpBIN_1080P});
    models[cmQXGA_COMPACT] = compact;
    models[cmQXGA_COMPACT_H264] = with(compact, {cpH264, cpBIT_RATE});
    for (auto m : {cmMULTI, cmMULTI_ALT})
        models[m] = multi;
    for (auto m : {cmMULTI_H264, cmMULTI_ALT_H264})
        models[m] = with(multi, {cpH264, cpBIT_RATE});

    // Each version's set is everything added up to and including its row, so 65001, which adds
    // nothing, holds the same set as 64001.
    ParameterSet growing;
    for (const auto& row : kVersionRows) {
        growing = with(growing, row.adds);
        versions[row.version] = growing;
    }

    // Register 118 values from 0 up to 4 fall on key 0, which withholds the request-window
    // parameters; 5 and above fall on key 5, which holds every parameter.
    register118[0] = without(everyParameter(), kRequestWindow);
    register118[5] = everyParameter();
}

KestroClientInherit1::Available::~Available()
{
    register118.clear();
    versions.clear();
    models.clear();
}

// An entry that is present but false counts the same as a missing one.
bool KestroClientInherit1::Available::ModelHolds(CAMERA_PARAMETER p, std::uint32_t model) const
{
    // a code without a row counts as an empty set
    auto row = models.find(model);
    if (row == models.end())
        return false;
    auto entry = row->second.find(p);
    return entry != row->second.end() && entry->second;
}

// The first two tests return early, so AvailableReason ends as 0 when the model refuses and 1 when
// the firmware refuses. The register 118 test always runs, leaving 3 on refusal and 7 on success.
bool KestroClientInherit1::Available::Is(CAMERA_PARAMETER p, const Camera& cam) const
{
    AvailableReason = 0;
    if (!ModelHolds(p, cam.modelCode))
        return false;
    AvailableReason |= 1;
    if (!rowHolds(versions, cam.firmwareVersion, p))
        return false;
    AvailableReason |= 2;
    if (rowHolds(register118, cam.reg118, p))
        AvailableReason |= 4;
    return AvailableReason == 7;
}

// A model named in two rows would keep the later row's size.
KestroClientInherit1::SensorSizeMax::SensorSizeMax()
{
    for (const auto& row : kSensorSizes)
        for (auto m : row.models)
            rows[m] = {row.width, row.height};
}

// Width and Height look up the same row, so they both throw for an unlisted model code or both
// succeed.
std::uint32_t KestroClientInherit1::SensorSizeMax::Width(const Camera& cam) const
{
    auto row = rows.find(cam.modelCode);
    if (row == rows.end())
        throw EVKCameraUnknown("[KestroClientInherit1] SensorSizeMax::Width()");
    return row->second.first;
}

std::uint32_t KestroClientInherit1::SensorSizeMax::Height(const Camera& cam) const
{
    auto row = rows.find(cam.modelCode);
    if (row == rows.end())
        throw EVKCameraUnknown("[KestroClientInherit1] SensorSizeMax::Height()");
    return row->second.second;
}
