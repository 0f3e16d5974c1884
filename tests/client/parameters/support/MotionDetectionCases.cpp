// The table of motion detection cases, run against the scripted camera and the emulated families.
#include "MotionDetectionCases.h"

#include <vector>

#include "parameters/ParameterCaseTypes.h"

namespace tamvik::test {

namespace {

// A single-sensor camera (page 3 registers 109 to 111), and sensor 2 of a multi-sensor camera (page 6
// registers 58, 62 and 66).
constexpr CaseCamera kMdSingle{cmUXGA, 65200};
// Brace initialisation fills CaseCamera fields in declaration order: model, firmware, then sensor.
// So kMdSingle sets only model and firmware, and kMdSensor2 also sets sensor 2. On the families,
// holdsOn compares only multi-sensor identity and firmware, never the model. So kMdSingle cases
// run on every single-sensor family camera of matching firmware, and kMdSensor2 cases run on the
// multi-sensor ones. The kMdSensor2 logs close each completed page-6 access with "set 127=3".
// Through pageLeft, both run and ScriptedCaseTest::run then expect page 3 left selected.
constexpr CaseCamera kMdSensor2{cmMULTI, 65200, 2};

// The detail cases read page 3 register 110 before refusing, because the bound is the square of
// the zone size held in its bits 8 to 11. From 0x0440 the size is 4, so 16 is accepted and 17 is
// refused after the read, leaving "get 3.110" in the log. Minus one and k2To32 are refused the
// same way. For k2To32 the case expects the refusal even though its low 32 bits, 0, would pass.
const char* const kMdDetailRange = "0 <= cpMD_DETAIL <= cpMD_ZONE_SIZE * cpMD_ZONE_SIZE";
// This bound is checked before any register is read, so 1025, -1 and k2To32 + 200 log nothing.
// Inside it the write can still fail. Normal mode stores the value itself in the high byte of
// 3.111, so 200 over a low byte of 5 writes 51205, but 256 would make 65541. Extended mode, bit 5
// of 3.109, stores a quarter, so 1023 writes 255 * 256 + 5 = 65285, and 1024 would make 65541
// again.
const char* const kMdSensitivityRange = "[SDK] MdExplosureSensitivity() 0 <= x <= 1024";
// The link refuses a register value above 65535, after the thresholds register was read and before
// any write, so the expected log ends with that get. On sensor 2, 300 in normal mode would make
// 300 * 256 + 5 = 76805. The "set 127=3" that follows every completed sensor-2 access then never
// comes, so page 6 stays selected.
const char* const kMdTooBig = "register value must be less then 65536";

} // namespace

// Each case gives preset registers, the call, and the expected log, in which every register access
// is preceded by its page selection "set 127=P". It may also give a refusal; the main cases also
// run on the families. Worked values: 0x1000 with bit 0 set writes 4097, and 0xFF23 with it
// cleared writes 65314. Any nonzero extended mode sets bit 5, so 0x1001 becomes 4129. The mode
// read expects 2 from 0x0003, bit 1 unshifted. Zone size 3 first lowers detail 16 to 9 (0x1001 to
// 2305), then writes zones 0xA410 as 0xA310, 41744.
std::vector<ParameterCase> motionDetectionCases()
{
    // clang-format off
    return {
        // control register: bit 0 enabled, bit 1 mode, bit 5 extended mode, high byte detail
        {.name = "EnabledSetsBit0AndKeepsTheDetail", .parameter = cpMD_ENABLED, .camera = kMdSingle,
         .before = {{3, 109, 0x1000}}, .call = set(1), .log = {"set 127=3", "get 3.109", "set 3.109=4097"},
         .main = true},
        {.name = "EnabledOffClearsBit0Only", .parameter = cpMD_ENABLED, .camera = kMdSingle,
         .before = {{3, 109, 0xFF23}}, .call = set(0), .log = {"set 127=3", "get 3.109", "set 3.109=65314"}},
        {.name = "EnabledTwoIsRefused", .parameter = cpMD_ENABLED, .camera = kMdSingle, .before = {},
         .call = set(2), .log = {}, .outcome = outOfRange("[SDK] MdEnabled() must be 0 or 1"), .main = true},
        // cut to 32 bits it would be 1
        {.name = "EnabledBeyond32BitsIsRefused", .parameter = cpMD_ENABLED, .camera = kMdSingle, .before = {},
         .call = set(k2To32 + 1), .log = {}, .outcome = outOfRange("[SDK] MdEnabled() must be 0 or 1")},
        {.name = "EnabledReadsBit0", .parameter = cpMD_ENABLED, .camera = kMdSingle, .before = {{3, 109, 0xFF23}},
         .call = get(1), .log = {"set 127=3", "get 3.109"}, .main = true},
        {.name = "ModeSetsBit1", .parameter = cpMD_MODE, .camera = kMdSingle, .before = {{3, 109, 0x0001}},
         .call = set(1), .log = {"set 127=3", "get 3.109", "set 3.109=3"}, .main = true},
        {.name = "ModeMinusOneIsRefused", .parameter = cpMD_MODE, .camera = kMdSingle, .before = {},
         .call = set(-1), .log = {}, .outcome = outOfRange("[SDK] MdMode() must be 0 or 1")},
        {.name = "ModeReadsTwoNotOne", .parameter = cpMD_MODE, .camera = kMdSingle, .before = {{3, 109, 0x0003}},
         .call = get(2), .log = {"set 127=3", "get 3.109"}, .main = true},
        {.name = "ExtModeFiveSetsBit5", .parameter = cpMD_EXT_MODE, .camera = kMdSingle,
         .before = {{3, 109, 0x1001}}, .call = set(5), .log = {"set 127=3", "get 3.109", "set 3.109=4129"},
         .main = true},
        // cut to 32 bits it would be 0, off
        {.name = "ExtModeBeyond32BitsIsOn", .parameter = cpMD_EXT_MODE, .camera = kMdSingle, .before = {},
         .call = set(k2To32), .log = {"set 127=3", "get 3.109", "set 3.109=32"}},
        {.name = "ExtModeOffClearsBit5Only", .parameter = cpMD_EXT_MODE, .camera = kMdSingle,
         .before = {{3, 109, 0xFFFF}}, .call = set(0), .log = {"set 127=3", "get 3.109", "set 3.109=65503"}},
        {.name = "ExtModeReadsBit5AsOne", .parameter = cpMD_EXT_MODE, .camera = kMdSingle,
         .before = {{3, 109, 0x0021}}, .call = get(1), .log = {"set 127=3", "get 3.109"}, .main = true},
        {.name = "ExtModeReadsZeroWithoutBit5", .parameter = cpMD_EXT_MODE, .camera = kMdSingle,
         .before = {{3, 109, 0xFFDF}}, .call = get(0), .log = {"set 127=3", "get 3.109"}},
        // the detail may reach the square of the zone size, which the setter reads first
        {.name = "DetailUpToTheSquareOfTheZoneSize", .parameter = cpMD_DETAIL, .camera = kMdSingle,
         .before = {{3, 110, 0x0440}, {3, 109, 0x0001}}, .call = set(16),
         .log = {"set 127=3", "get 3.110", "set 127=3", "get 3.109", "set 3.109=4097"}, .main = true},
        {.name = "DetailAboveTheSquareIsRefused", .parameter = cpMD_DETAIL, .camera = kMdSingle,
         .before = {{3, 110, 0x0440}}, .call = set(17), .log = {"set 127=3", "get 3.110"},
         .outcome = outOfRange(kMdDetailRange), .main = true},
        {.name = "DetailMinusOneIsRefused", .parameter = cpMD_DETAIL, .camera = kMdSingle,
         .before = {{3, 110, 0x0440}}, .call = set(-1), .log = {"set 127=3", "get 3.110"},
         .outcome = outOfRange(kMdDetailRange)},
        // cut to 32 bits it would be 0, a valid detail
        {.name = "DetailBeyond32BitsIsRefused", .parameter = cpMD_DETAIL, .camera = kMdSingle,
         .before = {{3, 110, 0x0440}}, .call = set(k2To32), .log = {"set 127=3", "get 3.110"},
         .outcome = outOfRange(kMdDetailRange)},
        {.name = "DetailIsTheHighByte", .parameter = cpMD_DETAIL, .camera = kMdSingle,
         .before = {{3, 109, 0x1021}}, .call = get(16), .log = {"set 127=3", "get 3.109"}, .main = true},

        // zones register: low byte total zones, bits 8 to 11 zone size, bits 12 to 15 kept
        {.name = "TotalZones255KeepsSizeAndTopBits", .parameter = cpMD_TOTAL_ZONES, .camera = kMdSingle,
         .before = {{3, 110, 0xA410}}, .call = set(255), .log = {"set 127=3", "get 3.110", "set 3.110=42239"},
         .main = true},
        {.name = "TotalZonesZeroIsRefused", .parameter = cpMD_TOTAL_ZONES, .camera = kMdSingle, .before = {},
         .call = set(0), .log = {}, .outcome = outOfRange("[SDK] MdTotalZones() 1 <= x <= 255"), .main = true},
        {.name = "TotalZones256IsRefused", .parameter = cpMD_TOTAL_ZONES, .camera = kMdSingle, .before = {},
         .call = set(256), .log = {}, .outcome = outOfRange("[SDK] MdTotalZones() 1 <= x <= 255")},
        {.name = "TotalZonesIsTheLowByte", .parameter = cpMD_TOTAL_ZONES, .camera = kMdSingle,
         .before = {{3, 110, 0xA410}}, .call = get(16), .log = {"set 127=3", "get 3.110"}, .main = true},
        // zone size 4 and detail 16: size 3 first lowers the detail to 9, size 5 leaves it
        {.name = "ZoneSizeBelowTheDetailLowersTheDetailFirst", .parameter = cpMD_ZONE_SIZE, .camera = kMdSingle,
         .before = {{3, 109, 0x1001}, {3, 110, 0xA410}}, .call = set(3),
         .log = {"set 127=3", "get 3.109",
                 "set 127=3", "get 3.110", "set 127=3", "get 3.109", "set 3.109=2305",
                 "set 127=3", "get 3.110", "set 3.110=41744"},
         .main = true},
        {.name = "ZoneSizeAboveTheDetailLeavesIt", .parameter = cpMD_ZONE_SIZE, .camera = kMdSingle,
         .before = {{3, 109, 0x1001}, {3, 110, 0xA410}}, .call = set(5),
         .log = {"set 127=3", "get 3.109", "set 127=3", "get 3.110", "set 3.110=42256"}, .main = true},
        {.name = "ZoneSizeZeroIsRefusedBeforeAnyRead", .parameter = cpMD_ZONE_SIZE, .camera = kMdSingle,
         .before = {}, .call = set(0), .log = {}, .outcome = outOfRange("1 <= x <= 15"), .main = true},
        {.name = "ZoneSize16IsRefused", .parameter = cpMD_ZONE_SIZE, .camera = kMdSingle, .before = {},
         .call = set(16), .log = {}, .outcome = outOfRange("1 <= x <= 15")},
        // cut to 32 bits it would be 4
        {.name = "ZoneSizeBeyond32BitsIsRefused", .parameter = cpMD_ZONE_SIZE, .camera = kMdSingle, .before = {},
         .call = set(k2To32 + 4), .log = {}, .outcome = outOfRange("1 <= x <= 15")},
        {.name = "ZoneSizeIsBits8To11", .parameter = cpMD_ZONE_SIZE, .camera = kMdSingle,
         .before = {{3, 110, 0xA410}}, .call = get(4), .log = {"set 127=3", "get 3.110"}, .main = true},

        // thresholds register: low byte level threshold, high byte sensitivity (a quarter of it in
        // extended mode, which the sensitivity accessors read from the control register)
        {.name = "LevelThresh255KeepsTheSensitivity", .parameter = cpMD_LEVEL_THRESH, .camera = kMdSingle,
         .before = {{3, 111, 0xC801}}, .call = set(255), .log = {"set 127=3", "get 3.111", "set 3.111=51455"},
         .main = true},
        {.name = "LevelThreshZeroIsRefused", .parameter = cpMD_LEVEL_THRESH, .camera = kMdSingle, .before = {},
         .call = set(0), .log = {}, .outcome = outOfRange("1 <= x <= 255"), .main = true},
        {.name = "LevelThresh256IsRefused", .parameter = cpMD_LEVEL_THRESH, .camera = kMdSingle, .before = {},
         .call = set(256), .log = {}, .outcome = outOfRange("1 <= x <= 255")},
        // cut to 32 bits it would be 3
        {.name = "LevelThreshBeyond32BitsIsRefused", .parameter = cpMD_LEVEL_THRESH, .camera = kMdSingle,
         .before = {}, .call = set(k2To32 + 3), .log = {}, .outcome = outOfRange("1 <= x <= 255")},
        {.name = "LevelThreshIsTheLowByte", .parameter = cpMD_LEVEL_THRESH, .camera = kMdSingle,
         .before = {{3, 111, 0xC814}}, .call = get(20), .log = {"set 127=3", "get 3.111"}, .main = true},
        {.name = "Sensitivity200InNormalMode", .parameter = cpMD_EXPLOSURE_SENSITIVITY, .camera = kMdSingle,
         .before = {{3, 109, 0x0000}, {3, 111, 0x0005}}, .call = set(200),
         .log = {"set 127=3", "get 3.109", "set 127=3", "get 3.111", "set 3.111=51205"}, .main = true},
        {.name = "Sensitivity256InNormalModeIsRefusedByTheLink", .parameter = cpMD_EXPLOSURE_SENSITIVITY,
         .camera = kMdSingle, .before = {{3, 109, 0x0000}, {3, 111, 0x0005}}, .call = set(256),
         .log = {"set 127=3", "get 3.109", "set 127=3", "get 3.111"}, .outcome = outOfRange(kMdTooBig),
         .main = true},
        {.name = "Sensitivity1023InExtendedModeWrites255", .parameter = cpMD_EXPLOSURE_SENSITIVITY,
         .camera = kMdSingle, .before = {{3, 109, 0x0020}, {3, 111, 0x0005}}, .call = set(1023),
         .log = {"set 127=3", "get 3.109", "set 127=3", "get 3.111", "set 3.111=65285"}, .main = true},
        {.name = "Sensitivity1024InExtendedModeIsRefusedByTheLink", .parameter = cpMD_EXPLOSURE_SENSITIVITY,
         .camera = kMdSingle, .before = {{3, 109, 0x0020}, {3, 111, 0x0005}}, .call = set(1024),
         .log = {"set 127=3", "get 3.109", "set 127=3", "get 3.111"}, .outcome = outOfRange(kMdTooBig),
         .main = true},
        {.name = "Sensitivity1025IsRefusedBeforeAnyRead", .parameter = cpMD_EXPLOSURE_SENSITIVITY,
         .camera = kMdSingle, .before = {}, .call = set(1025), .log = {},
         .outcome = outOfRange(kMdSensitivityRange), .main = true},
        {.name = "SensitivityMinusOneIsRefused", .parameter = cpMD_EXPLOSURE_SENSITIVITY, .camera = kMdSingle,
         .before = {}, .call = set(-1), .log = {}, .outcome = outOfRange(kMdSensitivityRange)},
        // cut to 32 bits it would be 200
        {.name = "SensitivityBeyond32BitsIsRefused", .parameter = cpMD_EXPLOSURE_SENSITIVITY,
         .camera = kMdSingle, .before = {}, .call = set(k2To32 + 200), .log = {},
         .outcome = outOfRange(kMdSensitivityRange)},
        {.name = "SensitivityReadsFourTimesInExtendedMode", .parameter = cpMD_EXPLOSURE_SENSITIVITY,
         .camera = kMdSingle, .before = {{3, 109, 0x0020}, {3, 111, 0xFF05}}, .call = get(1020),
         .log = {"set 127=3", "get 3.111", "set 127=3", "get 3.109"}, .main = true},
        {.name = "SensitivityIsTheHighByteInNormalMode", .parameter = cpMD_EXPLOSURE_SENSITIVITY,
         .camera = kMdSingle, .before = {{3, 111, 0xC805}}, .call = get(200),
         .log = {"set 127=3", "get 3.111", "set 127=3", "get 3.109"}, .main = true},

        // multi-sensor camera, sensor 2: page 6, then page 3 selected again
        {.name = "EnabledSensor2", .parameter = cpMD_ENABLED, .camera = kMdSensor2, .before = {{6, 58, 0x1000}},
         .call = set(1), .log = {"set 127=6", "get 6.58", "set 6.58=4097", "set 127=3"}, .main = true},
        {.name = "ModeReadSensor2", .parameter = cpMD_MODE, .camera = kMdSensor2, .before = {{6, 58, 0x0002}},
         .call = get(2), .log = {"set 127=6", "get 6.58", "set 127=3"}, .main = true},
        {.name = "ExtModeSensor2", .parameter = cpMD_EXT_MODE, .camera = kMdSensor2, .before = {{6, 58, 0x1001}},
         .call = set(1), .log = {"set 127=6", "get 6.58", "set 6.58=4129", "set 127=3"}, .main = true},
        {.name = "DetailReadSensor2", .parameter = cpMD_DETAIL, .camera = kMdSensor2, .before = {{6, 58, 0x0900}},
         .call = get(9), .log = {"set 127=6", "get 6.58", "set 127=3"}},
        {.name = "TotalZonesSensor2", .parameter = cpMD_TOTAL_ZONES, .camera = kMdSensor2,
         .before = {{6, 62, 0x0400}}, .call = set(64),
         .log = {"set 127=6", "get 6.62", "set 6.62=1088", "set 127=3"}, .main = true},
        {.name = "ZoneSizeSensor2LowersTheDetail", .parameter = cpMD_ZONE_SIZE, .camera = kMdSensor2,
         .before = {{6, 58, 0x1000}, {6, 62, 0x0400}}, .call = set(3),
         .log = {"set 127=6", "get 6.58", "set 127=3",
                 "set 127=6", "get 6.62", "set 127=3", "set 127=6", "get 6.58", "set 6.58=2304", "set 127=3",
                 "set 127=6", "get 6.62", "set 6.62=768", "set 127=3"},
         .main = true},
        {.name = "LevelThreshReadSensor2", .parameter = cpMD_LEVEL_THRESH, .camera = kMdSensor2,
         .before = {{6, 66, 0xC814}}, .call = get(20), .log = {"set 127=6", "get 6.66", "set 127=3"},
         .main = true},
        {.name = "SensitivityExtendedSensor2", .parameter = cpMD_EXPLOSURE_SENSITIVITY, .camera = kMdSensor2,
         .before = {{6, 58, 0x0020}, {6, 66, 0x0005}}, .call = set(1023),
         .log = {"set 127=6", "get 6.58", "set 127=3", "set 127=6", "get 6.66", "set 6.66=65285", "set 127=3"},
         .main = true},
        // refused by the register write, after page 6 was selected for it: page 6 stays
        {.name = "SensitivityRefusedByTheLinkLeavesPage6", .parameter = cpMD_EXPLOSURE_SENSITIVITY,
         .camera = kMdSensor2, .before = {{6, 58, 0x0000}, {6, 66, 0x0005}}, .call = set(300),
         .log = {"set 127=6", "get 6.58", "set 127=3", "set 127=6", "get 6.66"},
         .outcome = outOfRange(kMdTooBig), .main = true},
    };
    // clang-format on
}

} // namespace tamvik::test
