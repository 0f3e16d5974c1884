// The camera parameters that the client reads and writes: the one list of them, the one-byte
// enumeration and the table of lines made from it. The client's accessor maps are made from the same
// list (parameters/AccessorMaps.cpp).
#pragma once

#include <cstdint>
#include <iterator>

// Every camera parameter on one line, in the order of its number:
//   X(number, enumerator, accessor, access, group)
// The enumerator's spelling is also the name the library prints for the parameter. The accessor is
// the pair of KestroClient member functions that bears the parameter's name: the getter, and the
// setter of the same name unless access is ReadOnly; a call of the parameter by its number reaches
// exactly these two. The group is the kind of parameter, and the client reads nothing of it. The
// accessors' code and its tests follow it, mostly one group to a file in parameters/: the CameraLink
// pair is in KestroClient.cpp, and the Geometry group's resolution, qualities, switches and block
// size are in ImageSettings.cpp, beside its windows and image size in Geometry.cpp.
#define TAMVIK_CAMERA_PARAMETERS(X)                                                                          \
    X(0, cpBRIGHTNESS, Brightness, ReadWrite, ImageControl)                                                  \
    X(1, cpAUTO_EXPOSITION, AutoExposition, ReadWrite, ImageControl)                                         \
    X(2, cpSATURATION, Saturation, ReadWrite, ImageControl)                                                  \
    X(3, cpSHARPNESS, Sharpness, ReadWrite, ImageControl)                                                    \
    X(4, cpBLUE, Blue, ReadWrite, ImageControl)                                                              \
    X(5, cpRED, Red, ReadWrite, ImageControl)                                                                \
    X(6, cpILLUMINATION, Illumination, ReadWrite, ImageControl)                                              \
    X(7, cpLIGHTING, Lighting, ReadWrite, Exposure)                                                          \
    X(8, cpCAMERA_MODE, LowLightMode, ReadWrite, Exposure)                                                   \
    X(9, cpQUALITY_FULL, QualityFull, ReadWrite, Geometry)                                                   \
    X(10, cpQUALITY_HALF, QualityHalf, ReadWrite, Geometry)                                                  \
    X(11, cpQUALITY_ZOOM, QualityZoom, ReadWrite, Geometry)                                                  \
    X(12, cpDOUBLESCAN, DoubleScan, ReadWrite, Geometry)                                                     \
    X(13, cpROLL, Roll, ReadWrite, ImageControl)                                                             \
    X(14, cpIRIS_ENABLED, IrisEnable, ReadWrite, Iris)                                                       \
    X(15, cpIRIS_SPEED, IrisSpeed, ReadWrite, Iris)                                                          \
    X(16, cpIRIS_GAIN, IrisGain, ReadWrite, Iris)                                                            \
    X(17, cpIRIS_REPOSITION_F_STOPS, IrisReposFStops, ReadWrite, Iris)                                       \
    X(18, cpIRIS_REPOSITION_F_STOPS_MIN, IrisReposFStopsMin, ReadWrite, Iris)                                \
    X(19, cpIRIS_REPOSITION_PERIOD, IrisReposPeriod, ReadWrite, Iris)                                        \
    X(20, cpIRIS_REPOSITION_STABLE_PERIOD, IrisReposStabPeriod, ReadWrite, Iris)                             \
    X(21, cpDAY_NIGHT_MODE, DayNightMode, ReadWrite, Iris)                                                   \
    X(22, cpDAY_NIGHT_TRIGGER_NIGHT, DayNightTriggerNight, ReadWrite, Iris)                                  \
    X(23, cpDAY_NIGHT_TRIGGER_DAY, DayNightTriggerDay, ReadWrite, Iris)                                      \
    X(24, cpEXPOSURE_MODE, ExposureMode, ReadWrite, Exposure)                                                \
    X(25, cpEXPOSURE_WINDOW_LEFT, ExposureWindowLeft, ReadWrite, Exposure)                                   \
    X(26, cpEXPOSURE_WINDOW_TOP, ExposureWindowTop, ReadWrite, Exposure)                                     \
    X(27, cpEXPOSURE_WINDOW_WIDTH, ExposureWindowWidth, ReadWrite, Exposure)                                 \
    X(28, cpEXPOSURE_WINDOW_HEIGHT, ExposureWindowHeight, ReadWrite, Exposure)                               \
    X(29, cpSENSOR_LEFT, SensorLeft, ReadWrite, Geometry)                                                    \
    X(30, cpSENSOR_TOP, SensorTop, ReadWrite, Geometry)                                                      \
    X(31, cpSENSOR_WIDTH, SensorWidth, ReadWrite, Geometry)                                                  \
    X(32, cpSENSOR_HEIGHT, SensorHeight, ReadWrite, Geometry)                                                \
    X(33, cpSENSOR_BLACK_WHITE_LEFT, SensorBlackWhiteLeft, ReadWrite, Geometry)                              \
    X(34, cpSENSOR_BLACK_WHITE_TOP, SensorBlackWhiteTop, ReadWrite, Geometry)                                \
    X(35, cpSENSOR_BLACK_WHITE_WIDTH, SensorBlackWhiteWidth, ReadWrite, Geometry)                            \
    X(36, cpSENSOR_BLACK_WHITE_HEIGHT, SensorBlackWhiteHeight, ReadWrite, Geometry)                          \
    X(37, cpREQUEST_LEFT, RequestLeft, ReadWrite, Geometry)                                                  \
    X(38, cpREQUEST_TOP, RequestTop, ReadWrite, Geometry)                                                    \
    X(39, cpREQUEST_WIDTH, RequestWidth, ReadWrite, Geometry)                                                \
    X(40, cpREQUEST_HEIGHT, RequestHeight, ReadWrite, Geometry)                                              \
    X(41, cpQUALITY, Quality, ReadWrite, Geometry)                                                           \
    X(42, cpRESOLUTION, Resolution, ReadWrite, Geometry)                                                     \
    X(43, cpPER_CENT_IMAGE_RECTANGLE, PerCentImageRectangle, ReadWrite, Geometry)                            \
    X(44, cpREQUESTED_BLOCK_SIZE, RequestedBlockSize, ReadWrite, Geometry)                                   \
    X(45, cpMD_ENABLED, MdEnabled, ReadWrite, MotionDetection)                                               \
    X(46, cpMD_MODE, MdMode, ReadWrite, MotionDetection)                                                     \
    X(47, cpMD_LEVEL_THRESH, MdLevelThresh, ReadWrite, MotionDetection)                                      \
    X(48, cpMD_TOTAL_ZONES, MdTotalZones, ReadWrite, MotionDetection)                                        \
    X(49, cpMD_ZONE_SIZE, MdZoneSize, ReadWrite, MotionDetection)                                            \
    X(50, cpMD_EXPLOSURE_SENSITIVITY, MdExplosureSensitivity, ReadWrite, MotionDetection)                    \
    X(51, cpMD_MATRIX, MdMatrix, ReadWrite, MotionDetection)                                                 \
    X(52, cpMD_DETAIL, MdDetail, ReadWrite, MotionDetection)                                                 \
    X(53, cpMS_NUMBER_OF_SENSOR, MsNumberOfSensor, ReadWrite, MultiSensor)                                   \
    X(54, cpMS_CHANNEL_ENABLE, MsChannelEnable, ReadWrite, MultiSensor)                                      \
    X(55, cpMS_FULL_RES_ENABLE, MsFullResEnable, ReadWrite, MultiSensor)                                     \
    X(56, cpMS_ZOOM_WIN_ENABLE, MsZoomWinEnable, ReadWrite, MultiSensor)                                     \
    X(57, cpMS_ONE_SHOT_ENABLE, MsOneShotEnable, ReadWrite, MultiSensor)                                     \
    X(58, cpMS_IS_ZOOMED, MsIsZoomed, ReadOnly, MultiSensor)                                                 \
    X(59, cpMS_QUAD_MODE, MsQuadMode, ReadWrite, MultiSensor)                                                \
    X(60, cpWIDTH, Width, ReadWrite, Geometry)                                                               \
    X(61, cpHEIGHT, Height, ReadWrite, Geometry)                                                             \
    X(62, cpSHORT_EXPOSURES, ShortExposures, ReadWrite, Exposure)                                            \
    X(63, cpTIMEOUT_ON_CAMERA, TimeoutOnCamera, ReadWrite, CameraLink)                                       \
    X(64, cpREPEAT_FROM_CAMERA, RepeatFromCamera, ReadWrite, CameraLink)                                     \
    X(65, cpSC_ENABLED, ScEnabled, ReadWrite, SmallCamera)                                                   \
    X(66, cpSC_STROBE, ScStrobe, ReadWrite, SmallCamera)                                                     \
    X(67, cpSC_ALWAYS_SEND, ScAlwaysSend, ReadWrite, SmallCamera)                                            \
    X(68, cpSC_OUTPUT_HIGH, ScOutputHigh, ReadWrite, SmallCamera)                                            \
    X(69, cpSC_OUTPUT_LOW, ScOutputLow, ReadWrite, SmallCamera)                                              \
    X(70, cpSC_OPTO_INPUT, ScOptoInput, ReadOnly, SmallCamera)                                               \
    X(71, cpH264, H264, ReadOnly, MultiSensor)                                                               \
    X(72, cpBIT_RATE, MsBitRate, ReadWrite, MultiSensor)                                                     \
    X(73, cpGAMMA, Gamma, ReadWrite, ImageControl)                                                           \
    X(74, cpLIGHTINGFIX, Lightingfix, ReadWrite, Exposure)                                                   \
    X(75, cpBIN_DAY, BinDay, ReadWrite, ImageControl)                                                        \
    X(76, cpBIN_NIGHT, BinNight, ReadWrite, ImageControl)                                                    \
    X(77, cpBIN_1080P, Bin1080p, ReadWrite, ImageControl)                                                    \
    X(78, cpPRIVACY_MASK_ENABLED, PrivacyMaskEnabled, ReadWrite, ImageControl)                               \
    X(79, cpMD_EXT_MODE, MdExtMode, ReadWrite, MotionDetection)                                              \
    X(80, cpMD_MATRIX_EXT, MdMatrixExt, ReadWrite, MotionDetection)                                          \
    X(81, cpMS_EQU_BRIGHTNESS, MsEquBrightness, ReadWrite, MultiSensor)                                      \
    X(82, cpMS_EQU_COLOR, MsEquColor, ReadWrite, MultiSensor)

// Every camera parameter, numbered as the accessor maps and the capability tables key them.
enum CAMERA_PARAMETER : std::uint8_t {
#define TAMVIK_ENUMERATOR(number, enumerator, accessor, access, group) enumerator = number,
    TAMVIK_CAMERA_PARAMETERS(TAMVIK_ENUMERATOR)
#undef TAMVIK_ENUMERATOR
};

// The groups of parameters.
enum class ParameterGroup : std::uint8_t {
    CameraLink,      // time-out and repeat on the camera
    Geometry,        // windows, image size, quality
    ImageControl,    // brightness, colour, gamma, roll ...
    Exposure,        // exposure, lighting and flicker
    MotionDetection, // motion detection
    Iris,            // iris and day/night
    MultiSensor,     // multi-sensor cameras, H.264 flag
    SmallCamera,     // the mini camera's inputs and outputs
};

// One line of the list as data: the parameter, its name and its group (its accessors go into the
// client's maps).
struct CameraParameterLine {
    CAMERA_PARAMETER parameter;
    const char* name; // the enumerator's spelling, as messages print it
    ParameterGroup group;
};

inline constexpr CameraParameterLine kCameraParameters[] = {
#define TAMVIK_LINE(number, enumerator, accessor, access, group)                                             \
    {enumerator, #enumerator, ParameterGroup::group},
    TAMVIK_CAMERA_PARAMETERS(TAMVIK_LINE)
#undef TAMVIK_LINE
};

// Number of camera parameters: cpBRIGHTNESS (0) to cpMS_EQU_COLOR (82).
inline constexpr int kCameraParameterCount = static_cast<int>(std::size(kCameraParameters));
