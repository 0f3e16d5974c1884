// Geometry parameters on every emulated model family that offers them: the main cases of the table
// with the emulator's requests and registers read afterwards, and the getters of fresh cameras.
#include <gtest/gtest.h>

#include "FamilyCases.h"
#include "support/GeometryCases.h"

namespace {

using namespace tamvik::test;

class GeometryOnFamilies : public FamilyCasesTest {};

// A case holds on the family cameras whose largest sensor is its model's (the window bounds) and
// whose flicker registers are its model's (what the width writers' lighting sends).
bool sameSensor(const ParameterCase& c, const KestroClientInherit1::Camera& record)
{
    KestroClientInherit1::Camera model;
    model.modelCode = c.camera.model;
    const auto& sizes = KestroClientInherit1::SensorSizeMaxTable();
    const auto& flicker = KestroClientInherit1::LightingCoefsTable();
    const bool flickerHeld = flicker.Has(0, model.modelCode);
    return sizes.Width(model) == sizes.Width(record) && sizes.Height(model) == sizes.Height(record) &&
           IsCompactModel(model.modelCode) == (record.compactLine != 0) &&
           flickerHeld == flicker.Has(0, record.modelCode) &&
           (!flickerHeld || flicker.Registers(0, model.modelCode) == flicker.Registers(0, record.modelCode));
}

TEST_F(GeometryOnFamilies, MainCases)
{
    const auto cases = geometryCases();
    // the current firmware, and one before the current sensor-size registers
    for (std::uint32_t firmware : {kFamilyFirmware, 51616u}) {
        SCOPED_TRACE("firmware " + std::to_string(firmware));
        std::vector<ParameterCase> onFirmware;
        for (const auto& c : cases)
            if (c.camera.firmware == firmware)
                onFirmware.push_back(c);
        identifyFamilies(firmware);
        run(onFirmware, {GeometryAccessors()}, sameSensor);
    }
}

// A geometry value that its accessor can give on some model.
bool validGeometry(CAMERA_PARAMETER p, long v)
{
    switch (p) {
    case cpSENSOR_LEFT:
    case cpSENSOR_TOP:
    case cpREQUEST_LEFT:
    case cpREQUEST_TOP:
        return v >= 0 && v <= 3648 - 240;
    case cpSENSOR_WIDTH:
    case cpSENSOR_HEIGHT:
    case cpREQUEST_WIDTH:
    case cpREQUEST_HEIGHT:
        return v >= 240 && v <= 3648;
    case cpWIDTH:
    case cpHEIGHT: // 0: the compact pair and the multi-sensor models have no nominal size
        return v == 0 || (v >= 240 && v <= 3648);
    case cpSENSOR_BLACK_WHITE_LEFT:
        return v >= 0 && v <= 960;
    case cpSENSOR_BLACK_WHITE_TOP:
        return v >= 0 && v <= 784;
    case cpSENSOR_BLACK_WHITE_WIDTH:
        return v >= 320 && v <= 1280;
    case cpSENSOR_BLACK_WHITE_HEIGHT:
        return v >= 240 && v <= 1024;
    case cpQUALITY:
    case cpQUALITY_FULL:
    case cpQUALITY_HALF:
    case cpQUALITY_ZOOM:
        return v >= 1 && v <= 21;
    case cpRESOLUTION:
        return v == imFULL || v == imHALF || v == imZOOM;
    case cpREQUESTED_BLOCK_SIZE:
        return v == 1450 || v == 2904;
    default: // double scan, per-cent flag
        return v == 0 || v == 1;
    }
}

// Fresh cameras of every family answer each geometry getter they offer, on the current firmware, on
// one before the current sensor-size registers and on one before the regime qualities exist.
TEST_F(GeometryOnFamilies, FreshCamerasAnswerEveryGetter)
{
    for (std::uint32_t firmware : {kFamilyFirmware, 51616u, 40820u}) {
        SCOPED_TRACE("firmware " + std::to_string(firmware));
        identifyFamilies(firmware);
        checkPowerOn({GeometryAccessors()}, validGeometry);
    }
}

} // namespace
