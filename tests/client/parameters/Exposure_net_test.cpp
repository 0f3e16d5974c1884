// Exposure, lighting and flicker on every emulated model family that offers them: the main cases of
// the table, the emulator's requests and registers read afterwards, and the power-on values.
#include <gtest/gtest.h>

#include <string>

#include "FamilyCases.h"
#include "KestroClientInherit1.h"
#include "support/ExposureCases.h"

namespace {

using namespace tamvik::test;
using namespace tamvik::test::exposure;
using Camera = KestroClientInherit1::Camera;

// What the lighting and low-light cases of a model depend on: its flicker registers, its group of
// low-light values and whether the exposure-product limit follows.
std::string lightingKey(std::uint32_t model)
{
    std::string key;
    const auto& coefs = KestroClientInherit1::LightingCoefsTable();
    if (coefs.Has(0, model))
        for (const auto& [reg, coefficient] : coefs.Registers(0, model))
            key += std::to_string(reg) + ":" + std::to_string(coefficient.first) + "/" +
                   std::to_string(coefficient.second) + " ";
    if (IsCompactModel(model))
        key += "compact";
    else if (IsMultiSensorModel(model))
        key += "multi";
    else if (model == cmHIRES_H264 || model == cmHD_H264)
        key += "G1";
    else if (model == cmSXGA_H264_R)
        key += "G1 with 12";
    else if (model == cmQSXGA || model == cmQSXGA_H264)
        key += "G2";
    return key + (model == cmUXGA ? " limit" : "");
}

// Whether a case written for its model holds on a camera of another model.
bool sameEncoding(const ParameterCase& c, const Camera& record)
{
    const std::uint32_t a = c.camera.model;
    const std::uint32_t b = record.modelCode;
    const auto& sizes = KestroClientInherit1::SensorSizeMaxTable().Rows();
    switch (c.parameter) {
    case cpLIGHTING:
    case cpCAMERA_MODE:
    case cpSHORT_EXPOSURES: // these end with the lighting
        return lightingKey(a) == lightingKey(b);
    case cpEXPOSURE_WINDOW_LEFT:
    case cpEXPOSURE_WINDOW_TOP:
    case cpEXPOSURE_WINDOW_WIDTH:
    case cpEXPOSURE_WINDOW_HEIGHT:
        return sizes.at(a) == sizes.at(b);
    case cpLIGHTINGFIX:
        return (a == cmQSXGA || a == cmQSXGA_H264) == (b == cmQSXGA || b == cmQSXGA_H264);
    default:
        return true;
    }
}

class ExposureOnFamilies : public FamilyCasesTest {};

TEST_F(ExposureOnFamilies, MainCases)
{
    run(exposureCases(), sameEncoding);
}

// A value that the parameter's setter accepts (so that it could be written back).
bool validExposure(CAMERA_PARAMETER p, long v)
{
    switch (p) {
    case cpLIGHTING:
        return v == 50 || v == 60;
    case cpCAMERA_MODE:
        return v == 0 || v == 1 || v == 2 || v == 4 || v == 5;
    case cpEXPOSURE_MODE:
        return v >= 0 && v <= 2;
    case cpSHORT_EXPOSURES:
        return v >= 1 && v <= 80;
    case cpLIGHTINGFIX:
        return v == 0;
    default: // the exposure window, within the largest sensor
        return v >= 0 && v <= 3648;
    }
}

// Fresh cameras of every family answer each exposure getter they offer, and their exposure windows
// lie inside their model's largest sensor.
TEST_F(ExposureOnFamilies, FreshCamerasAnswerEveryGetter)
{
    checkPowerOn({ParameterGroup::Exposure}, validExposure);
    const auto& available = KestroClientInherit1::AvailableTable();
    const auto& sizes = KestroClientInherit1::SensorSizeMaxTable();
    for (auto& client : clients) {
        const auto record = client->GetCamera();
        if (!available.Is(cpEXPOSURE_WINDOW_LEFT, record))
            continue;
        SCOPED_TRACE("model " + std::to_string(record.modelCode));
        EXPECT_LE(client->ExposureWindowLeft() + client->ExposureWindowWidth(), long(sizes.Width(record)));
        EXPECT_LE(client->ExposureWindowTop() + client->ExposureWindowHeight(), long(sizes.Height(record)));
    }
}

} // namespace
