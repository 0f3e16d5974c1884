// Iris and day/night on every emulated model family that offers them: the main cases of the table,
// the emulator's requests and registers read afterwards, and the power-on values.
#include <gtest/gtest.h>

#include "FamilyCases.h"
#include "support/IrisCases.h"

namespace {

using namespace tamvik::test;
using namespace tamvik::test::iris;
using Camera = KestroClientInherit1::Camera;

bool isDayNight(CAMERA_PARAMETER p)
{
    return p == cpDAY_NIGHT_MODE || p == cpDAY_NIGHT_TRIGGER_NIGHT || p == cpDAY_NIGHT_TRIGGER_DAY;
}

// Register units per 20 seconds of the reposition periods.
long periodUnits(std::uint32_t model)
{
    return model == cmSXGA || model == cmSXGA_H264 || model == cmUXGA || model == cmUXGA_H264 ? 1440 : 1200;
}

// Whether a case written for its model holds on a camera of another model: the same period units,
// and for day/night the same line (compact or not) and, on multi-sensor cameras, day/night switching.
bool sameEncoding(const ParameterCase& c, const Camera& record)
{
    const std::uint32_t model = c.camera.model;
    if (c.parameter == cpIRIS_REPOSITION_PERIOD || c.parameter == cpIRIS_REPOSITION_STABLE_PERIOD)
        return periodUnits(model) == periodUnits(record.modelCode);
    if (isDayNight(c.parameter))
        return IsCompactModel(model) == (record.compactLine != 0) &&
               (!record.multiSensor || c.camera.dayNight == (record.dayNight != 0));
    return true;
}

// The capability tables list the iris on multi-sensor cameras and day/night on all of them, but the
// accessors refuse the iris there, and day/night without its switching.
bool refusedThere(CAMERA_PARAMETER p, const Camera& record)
{
    return record.multiSensor && (!isDayNight(p) || !record.dayNight);
}

class IrisOnFamilies : public FamilyCasesTest {};

TEST_F(IrisOnFamilies, MainCases)
{
    run(irisCases(), sameEncoding);
}

// A value that the parameter's setter accepts on some camera (so that it could be written back).
bool validIris(CAMERA_PARAMETER p, long v)
{
    switch (p) {
    case cpIRIS_ENABLED:
        return v >= 0 && v <= 3;
    case cpIRIS_SPEED:
        return v >= 1 && v <= 255;
    case cpIRIS_GAIN:
        return v >= 8 && v <= 255;
    case cpIRIS_REPOSITION_F_STOPS:
    case cpIRIS_REPOSITION_F_STOPS_MIN:
        return v >= 1 && v <= 15;
    case cpIRIS_REPOSITION_PERIOD:
    case cpIRIS_REPOSITION_STABLE_PERIOD:
        return v >= 0 && v <= 900;
    case cpDAY_NIGHT_MODE:
        return v >= 0 && v <= 2;
    case cpDAY_NIGHT_TRIGGER_NIGHT: // the compact pair's steps, the others' register values
        return (v >= 0 && v <= 18) || (v >= 64 && v <= 512);
    default: // the day trigger: the compact pair's steps 0 to 6, the others' 1 to 4
        return v >= 0 && v <= 6;
    }
}

TEST_F(IrisOnFamilies, FreshCamerasAnswerEveryGetter)
{
    checkPowerOn({ParameterGroup::Iris}, validIris, refusedThere);
    for (auto& client : clients) {
        const auto record = client->GetCamera();
        if (record.multiSensor || record.compactLine || record.modelCode == cmGENERIC)
            continue;
        EXPECT_EQ(client->IrisReposEnable(), 0) << record.modelCode;
    }
}

} // namespace
