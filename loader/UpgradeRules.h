// The rules of the upgrade commands that need no camera: file-name and path tests, the suitability
// checks of a camera for an image, the progress figures and the countdown text of the logic update.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class GBaseMemoryStream;

namespace upgrade {

// A firmware path holding ".mb" anywhere (folders included, case-sensitive) names a raw image;
// every other path a hexadecimal text image.
bool isRawImagePath(std::string_view path);

// True when the first characters of name equal prefix ignoring case; a shorter name fails.
bool hasNamePrefix(std::string_view name, std::string_view prefix);

// An image of no bytes (a hex file without numbers, a file of length 0) would go out as one empty
// block and the camera's update would be started on it: controls::Exception "Image file is empty: "
// + path. The file form refuses a regular file of length 0 before it is read and leaves everything
// else to the read.
void refuseEmptyImage(std::uint64_t bytes, const std::string& path);
void refuseEmptyImageFile(const std::string& path);

// Loads the whole image file into the stream from its position on; a file that does not open gives
// the stream's own "load error". A folder opens for reading like a file and would stop at its first
// read with the stream's "on end of read file", which names neither the file nor what is wrong:
// controls::Exception "Image file is a folder: " + path instead, before anything is read.
void loadImageFile(GBaseMemoryStream& image, const std::string& path);

// Bytes sent as a whole percentage of the image size, computed in 64 bits so that images of
// more than 42,949,672 bytes do not overflow. size must not be 0.
std::uint32_t uploadPercent(std::uint32_t sent, std::uint32_t size);

// Whole seconds of the platform clock since a tick count taken from it.
std::uint32_t secondsSince(std::uint32_t startTicks);

// Progress of the 60-second firmware verification after the given whole seconds.
std::int32_t verificationProgress(std::uint32_t seconds);

// Firmware images: raw image checks (version, multi-sensor path) and the hex image's model check.
// Each throws GException with the message shown to the operator.
void checkRawFirmware(std::string_view path, std::uint32_t firmwareVersion, std::uint32_t model);
void checkHexFirmware(std::string_view path, std::uint32_t model, std::string_view modelName);

// Hardware images.
bool hardwareUpgradeSupported(const std::array<std::uint8_t, 6>& mac);
// A path holding "mb" anywhere brings in the microblaze rules.
bool usesMicroblazeRules(std::string_view path);
// Board 0xA264 takes only paths holding "A264": controls::Exception otherwise.
void checkHardwareBoard(std::string_view path, std::uint32_t board);
// Without the microblaze rules: the path must hold the model code in decimal or the display name.
void checkHardwareModel(std::string_view path, std::uint32_t model, std::string_view modelName);
// With them: the firmware version first, then a multi-sensor camera needs a panoramic path.
// Both throw GException.
void checkHardwareMicroblaze(std::string_view path, std::uint32_t firmwareVersion, std::uint32_t model);

inline constexpr std::uint32_t kMicroblazeVersion = 65141;
inline constexpr std::uint32_t kBoardA264 = 0xA264;

// The countdown leads of the two phases of the logic update's wait.
inline constexpr std::string_view kCountdownLeadPhase1 = " Time to completion is ";
inline constexpr std::string_view kCountdownLeadPhase2 = " Time to completion is";
inline constexpr std::string_view kHardwareUpdateBase = "Hardware update in progress.";

// The status text of the countdown after elapsed whole seconds: 570 seconds are counted down in
// minutes and seconds; the last ten seconds and everything past 570 show 10 seconds.
std::string countdownText(std::uint32_t elapsed, std::string_view lead);

} // namespace upgrade
