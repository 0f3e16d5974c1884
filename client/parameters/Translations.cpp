// The name of every camera parameter, as the library reports it in messages.
#include "Translations.h"

#include <utility>

namespace {

constexpr std::pair<CAMERA_PARAMETER, const char*> kNames[] = {
    {cpBRIGHTNESS, "cpBRIGHTNESS"},
    {cpAUTO_EXPOSITION, "cpAUTO_EXPOSITION"},
    {cpSATURATION, "cpSATURATION"},
    {cpSHARPNESS, "cpSHARPNESS"},
    {cpBLUE, "cpBLUE"},
    {cpRED, "cpRED"},
    {cpILLUMINATION, "cpILLUMINATION"},
    {cpLIGHTING, "cpLIGHTING"},
    {cpCAMERA_MODE, "cpCAMERA_MODE"},
    {cpQUALITY_FULL, "cpQUALITY_FULL"},
    {cpQUALITY_HALF, "cpQUALITY_HALF"},
    {cpQUALITY_ZOOM, "cpQUALITY_ZOOM"},
    {cpDOUBLESCAN, "cpDOUBLESCAN"},
    {cpROLL, "cpROLL"},
    {cpIRIS_ENABLED, "cpIRIS_ENABLED"},
    {cpIRIS_SPEED, "cpIRIS_SPEED"},
    {cpIRIS_GAIN, "cpIRIS_GAIN"},
    {cpIRIS_REPOSITION_F_STOPS, "cpIRIS_REPOSITION_F_STOPS"},
    {cpIRIS_REPOSITION_F_STOPS_MIN, "cpIRIS_REPOSITION_F_STOPS_MIN"},
    {cpIRIS_REPOSITION_PERIOD, "cpIRIS_REPOSITION_PERIOD"},
    {cpIRIS_REPOSITION_STABLE_PERIOD, "cpIRIS_REPOSITION_STABLE_PERIOD"},
    {cpDAY_NIGHT_MODE, "cpDAY_NIGHT_MODE"},
    {cpDAY_NIGHT_TRIGGER_NIGHT, "cpDAY_NIGHT_TRIGGER_NIGHT"},
    {cpDAY_NIGHT_TRIGGER_DAY, "cpDAY_NIGHT_TRIGGER_DAY"},
    {cpEXPOSURE_MODE, "cpEXPOSURE_MODE"},
    {cpEXPOSURE_WINDOW_LEFT, "cpEXPOSURE_WINDOW_LEFT"},
    {cpEXPOSURE_WINDOW_TOP, "cpEXPOSURE_WINDOW_TOP"},
    {cpEXPOSURE_WINDOW_WIDTH, "cpEXPOSURE_WINDOW_WIDTH"},
    {cpEXPOSURE_WINDOW_HEIGHT, "cpEXPOSURE_WINDOW_HEIGHT"},
    {cpSENSOR_LEFT, "cpSENSOR_LEFT"},
    {cpSENSOR_TOP, "cpSENSOR_TOP"},
    {cpSENSOR_WIDTH, "cpSENSOR_WIDTH"},
    {cpSENSOR_HEIGHT, "cpSENSOR_HEIGHT"},
    {cpSENSOR_BLACK_WHITE_LEFT, "cpSENSOR_BLACK_WHITE_LEFT"},
    {cpSENSOR_BLACK_WHITE_TOP, "cpSENSOR_BLACK_WHITE_TOP"},
    {cpSENSOR_BLACK_WHITE_WIDTH, "cpSENSOR_BLACK_WHITE_WIDTH"},
    {cpSENSOR_BLACK_WHITE_HEIGHT, "cpSENSOR_BLACK_WHITE_HEIGHT"},
    {cpREQUEST_LEFT, "cpREQUEST_LEFT"},
    {cpREQUEST_TOP, "cpREQUEST_TOP"},
    {cpREQUEST_WIDTH, "cpREQUEST_WIDTH"},
    {cpREQUEST_HEIGHT, "cpREQUEST_HEIGHT"},
    {cpQUALITY, "cpQUALITY"},
    {cpRESOLUTION, "cpRESOLUTION"},
    {cpPER_CENT_IMAGE_RECTANGLE, "cpPER_CENT_IMAGE_RECTANGLE"},
    {cpREQUESTED_BLOCK_SIZE, "cpREQUESTED_BLOCK_SIZE"},
    {cpMD_ENABLED, "cpMD_ENABLED"},
    {cpMD_MODE, "cpMD_MODE"},
    {cpMD_LEVEL_THRESH, "cpMD_LEVEL_THRESH"},
    {cpMD_TOTAL_ZONES, "cpMD_TOTAL_ZONES"},
    {cpMD_ZONE_SIZE, "cpMD_ZONE_SIZE"},
    {cpMD_EXPLOSURE_SENSITIVITY, "cpMD_EXPLOSURE_SENSITIVITY"},
    {cpMD_MATRIX, "cpMD_MATRIX"},
    {cpMD_DETAIL, "cpMD_DETAIL"},
    {cpMS_NUMBER_OF_SENSOR, "cpMS_NUMBER_OF_SENSOR"},
    {cpMS_CHANNEL_ENABLE, "cpMS_CHANNEL_ENABLE"},
    {cpMS_FULL_RES_ENABLE, "cpMS_FULL_RES_ENABLE"},
    {cpMS_ZOOM_WIN_ENABLE, "cpMS_ZOOM_WIN_ENABLE"},
    {cpMS_ONE_SHOT_ENABLE, "cpMS_ONE_SHOT_ENABLE"},
    {cpMS_IS_ZOOMED, "cpMS_IS_ZOOMED"},
    {cpMS_QUAD_MODE, "cpMS_QUAD_MODE"},
    {cpWIDTH, "cpWIDTH"},
    {cpHEIGHT, "cpHEIGHT"},
    {cpSHORT_EXPOSURES, "cpSHORT_EXPOSURES"},
    {cpTIMEOUT_ON_CAMERA, "cpTIMEOUT_ON_CAMERA"},
    {cpREPEAT_FROM_CAMERA, "cpREPEAT_FROM_CAMERA"},
    {cpSC_ENABLED, "cpSC_ENABLED"},
    {cpSC_STROBE, "cpSC_STROBE"},
    {cpSC_ALWAYS_SEND, "cpSC_ALWAYS_SEND"},
    {cpSC_OUTPUT_HIGH, "cpSC_OUTPUT_HIGH"},
    {cpSC_OUTPUT_LOW, "cpSC_OUTPUT_LOW"},
    {cpSC_OPTO_INPUT, "cpSC_OPTO_INPUT"},
    {cpH264, "cpH264"},
    {cpBIT_RATE, "cpBIT_RATE"},
    {cpGAMMA, "cpGAMMA"},
    {cpLIGHTINGFIX, "cpLIGHTINGFIX"},
    {cpBIN_DAY, "cpBIN_DAY"},
    {cpBIN_NIGHT, "cpBIN_NIGHT"},
    {cpBIN_1080P, "cpBIN_1080P"},
    {cpPRIVACY_MASK_ENABLED, "cpPRIVACY_MASK_ENABLED"},
    {cpMD_EXT_MODE, "cpMD_EXT_MODE"},
    {cpMD_MATRIX_EXT, "cpMD_MATRIX_EXT"},
    {cpMS_EQU_BRIGHTNESS, "cpMS_EQU_BRIGHTNESS"},
    {cpMS_EQU_COLOR, "cpMS_EQU_COLOR"},
};

} // namespace

Translations::Translations()
{
    for (const auto& [parameter, name] : kNames)
        names.emplace(parameter, name);
}

Translations::~Translations() = default;

const std::string& Translations::Text(CAMERA_PARAMETER p) const
{
    static const std::string none;
    const auto found = names.find(p);
    return found == names.end() ? none : found->second;
}
