// Firmware versions of the camera family: every version at which a camera gains registers, parameters
// or fields of its image trailer, as identification, the parameter accessors and the image path test
// them, and the versions assumed when a camera reports none. Two tables keep their versions beside
// their rows: which parameters each firmware offers (Available.cpp) and the JPEG quality scales of
// each firmware generation (JpegQuality.cpp).
#pragma once

#include <cstdint>

// Each threshold holds for its own version and every later one; versions compare as unsigned numbers.

// --- identification and geometry ---

// The sensor window's size in page 3 registers 72 and 73 (before it: page 4), and registers 120 and 121
// on the base line and the H.264 models; from it on, with logic 50614 and above in register 120, the
// UXGA sensors also mirror their readout when the image is rolled (kLogicUxgaRollMirror).
inline constexpr std::uint32_t kFirmwareSensorWindowOnPage3 = 51617;
// Register 118, and the request window, quality and resolution parameters.
inline constexpr std::uint32_t kFirmwareRequestWindow = 52108;
// The camera's own time-out and repeat count (register 79, multi-sensor 96).
inline constexpr std::uint32_t kFirmwareCameraTimeout = 61705;
// The five text registers 171 to 175.
inline constexpr std::uint32_t kFirmwareRegisterText = 64512;

// --- image settings ---

// The last firmware without a JPEG quality of its own for each image regime: up to it identification
// sets the fixed qualities 3, 5 and 5 (full, half, zoom) and the single-sensor per-regime quality
// setters are refused.
inline constexpr std::uint32_t kFirmwareLastFixedQualities = 192;
// The compact pair takes the large transfer blocks (2904 bytes); before it a request for them is
// given the small ones (1450).
inline constexpr std::uint32_t kFirmwareCompactLargeBlocks = 61613;

// --- picture controls ---

// The current encodings of a single-sensor camera's picture controls on page 3: saturation as a code
// in register 15, sharpness in register 16, the roll in bit 0 of register 17. Before it saturation
// is an older code in page 2 register 15, sharpness 112 + the value in page 1 register 2, and a roll
// is a pair of values in page 4 register 32 and page 1 register 1. Multi-sensor cameras always take
// the current encodings.
inline constexpr std::uint32_t kFirmwarePictureControlsOnPage3 = 50412;
// The last firmware on which a roll written to register 17 also needs the older roll registers
// (page 1 register 1, page 4 register 32, and for the UXGA sensors the mirrored readout).
inline constexpr std::uint32_t kFirmwareLastOlderRollRegisters = 51718;
// The logic version (register 120) from which a UXGA sensor on firmware 51617 and above also mirrors
// its readout for a rolled picture (page 4 registers 30 and 5, page 2 register 24).
inline constexpr std::uint32_t kLogicUxgaRollMirror = 50614;
// The gamma curve is read back from the camera from this firmware and this logic version on (page 3
// registers 160 to 170, multi-sensor page 6 from 105); before either the getter gives the default
// exponent 60 without asking the camera.
inline constexpr std::uint32_t kFirmwareGammaReadBack = 64001;
inline constexpr std::uint32_t kLogicGammaReadBack = 64017;

// --- image replies ---

// An image reply ends in a trailer that the client reads: status flags, the camera's MAC address and,
// on multi-sensor cameras, the sensor that took the picture, the zoom flag and the picture's window.
// Before it no field of the trailer is read.
inline constexpr std::uint32_t kFirmwareReplyTrailer = 40820;
// The trailer of a single-sensor camera other than the compact pair carries its motion matrix (at
// offset 16, or 104 in the extended mode); the compact pair and the generic code carry none.
inline constexpr std::uint32_t kFirmwareTrailerMotionMatrix = 52220;
// The trailer of a single-sensor camera other than the compact pair carries the picture's window, its
// full-size flag and its quality index (bytes 80 to 89), from which the JPEG header is prepared.
inline constexpr std::uint32_t kFirmwareTrailerWindow = 61315;

// --- defaults ---

// The version a camera is taken to run when its register 123 reads 0; the other models have none.
inline constexpr std::uint32_t kDefaultFirmwareSingleSensor = 50412; // SXGA, UXGA, QXGA (and H.264), generic
inline constexpr std::uint32_t kDefaultFirmwareCompact = 52012;      // the compact pair
inline constexpr std::uint32_t kDefaultFirmwareMultiSensor = 62410;  // the four multi-sensor models
