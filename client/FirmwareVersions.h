// Firmware versions of the camera family: the versions at which a camera gains registers or
// parameters, and the versions assumed when a camera reports none.
#pragma once

#include <cstdint>

// Each threshold holds for its own version and every later one; versions compare as unsigned numbers.
// The sensor window's size in page 3 registers 72 and 73 (before it: page 4), and registers 120 and 121
// on the base line and the H.264 models; from it on, with logic 50614 and above in register 120, the
// UXGA sensors also mirror their readout when the image is rolled.
inline constexpr std::uint32_t kFirmwareSensorWindowOnPage3 = 51617;
// Register 118, and the request window, quality and resolution parameters.
inline constexpr std::uint32_t kFirmwareRequestWindow = 52108;
// The camera's own time-out and repeat count (register 79, multi-sensor 96).
inline constexpr std::uint32_t kFirmwareCameraTimeout = 61705;
// The five text registers 171 to 175.
inline constexpr std::uint32_t kFirmwareRegisterText = 64512;

// The version a camera is taken to run when its register 123 reads 0; the other models have none.
inline constexpr std::uint32_t kDefaultFirmwareSingleSensor = 50412; // SXGA, UXGA, QXGA (and H.264), generic
inline constexpr std::uint32_t kDefaultFirmwareCompact = 52012;      // the compact pair
inline constexpr std::uint32_t kDefaultFirmwareMultiSensor = 62410;  // the four multi-sensor models
