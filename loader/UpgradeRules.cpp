// The camera-independent rules of the upgrade commands.
#include "UpgradeRules.h"

#include "CameraModel.h"
#include "Clock.h"
#include "GException.h"
#include "GMemoryStream.h"
#include "UpgradeConfig.h"
#include "controls/Exception.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace upgrade {

namespace {

// An empty part is found in every text, since find returns 0 for it.
bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

void checkPanoramic(std::string_view path, std::uint32_t model)
{
    // The word is matched case-sensitively, and only multi-sensor models need it.
    if (IsMultiSensorModel(model) && !contains(path, "panoramic"))
        throw GException("Need panoramic firmware for this camera.");
}

void checkModelNamed(std::string_view path, std::uint32_t model, std::string_view modelName)
{
    // The model is compared as decimal digits, so model 1234 passes any path holding "1234";
    // either match is enough.
    if (!contains(path, std::to_string(model)) && !contains(path, modelName))
        throw GException("File incompatible with selected camera.");
}

} // namespace

bool isRawImagePath(std::string_view path)
{
    return contains(path, ".mb");
}

bool hasNamePrefix(std::string_view name, std::string_view prefix)
{
    // Checked first because std::equal below reads as many characters of name as prefix holds; an
    // empty prefix matches every name.
    if (name.size() < prefix.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), name.begin(), [](char a, char b) {
        // Cast to unsigned char so that tolower never receives a negative value.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

void refuseEmptyImage(std::uint64_t bytes, const std::string& path)
{
    if (bytes == 0)
        throw controls::Exception("Image file is empty: " + path);
}

void refuseEmptyImageFile(const std::string& path)
{
    std::error_code error;
    // The error_code overloads do not throw: a missing path or a failing size query skips the
    // check and leaves the failure to the read.
    if (std::filesystem::is_regular_file(path, error))
        if (const std::uintmax_t size = std::filesystem::file_size(path, error); !error)
            refuseEmptyImage(size, path);
}

void loadImageFile(GBaseMemoryStream& image, const std::string& path)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        throw controls::Exception("Image file is a folder: " + path);
    image.LoadFromFile(path);
}

std::uint32_t uploadPercent(std::uint32_t sent, std::uint32_t size)
{
    // Example: 1,000 of 3,000 bytes gives 100,000 / 3,000 = 33; the fraction is dropped, so 100
    // appears only once sent reaches size.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(sent) * 100u / size);
}

std::uint32_t secondsSince(std::uint32_t startTicks)
{
    return (platform::clock().tickCount() - startTicks) / 1000u;
}

std::int32_t verificationProgress(std::uint32_t seconds)
{
    // Worked values: 30 seconds give 3001 / 60 = 50, 60 seconds give 6001 / 60 = 100; nothing caps
    // the result, so 61 seconds give 101.
    return static_cast<std::int32_t>((100u * seconds + 1u) / 60u);
}

void checkRawFirmware(std::string_view path, std::uint32_t firmwareVersion, std::uint32_t model)
{
    // The version test comes before the path test, so an older camera gets this message whatever
    // the path holds.
    if (firmwareVersion < kMicroblazeVersion)
        throw GException("Trying to update non microblaze camera with microblaze firmware?");
    checkPanoramic(path, model);
}

void checkHexFirmware(std::string_view path, std::uint32_t model, std::string_view modelName)
{
    checkModelNamed(path, model, modelName);
}

bool hardwareUpgradeSupported(const std::array<std::uint8_t, 6>& mac)
{
    // std::equal stops at the end of the five-byte prefix, so the sixth MAC byte is never
    // compared.
    for (const auto& prefix : upgrade_config::kRefusedMacPrefixes)
        if (std::equal(prefix.begin(), prefix.end(), mac.begin()))
            return false;
    return true;
}

bool usesMicroblazeRules(std::string_view path)
{
    return contains(path, "mb");
}

void checkHardwareBoard(std::string_view path, std::uint32_t board)
{
    if (board == kBoardA264 && !contains(path, "A264"))
        throw controls::Exception("Selected file is incompatible with this camera.");
}

void checkHardwareModel(std::string_view path, std::uint32_t model, std::string_view modelName)
{
    checkModelNamed(path, model, modelName);
}

void checkHardwareMicroblaze(std::string_view path, std::uint32_t firmwareVersion, std::uint32_t model)
{
    if (firmwareVersion < kMicroblazeVersion)
        throw GException("Trying to update non microblaze camera with microblaze hardware?");
    checkPanoramic(path, model);
}

std::string countdownText(std::uint32_t elapsed, std::string_view lead)
{
    std::string text(lead);
    std::uint32_t seconds = 10;
    // Example: elapsed 100 leaves 470, shown as " 7 min" and " 50 sec"; elapsed 565 leaves 5 with
    // no minutes, raised to 10; with minutes left a small value stays, so elapsed 505 shows " 1
    // min" and " 5 sec".
    if (elapsed < 570) {
        const std::uint32_t remaining = 570 - elapsed;
        const std::uint32_t minutes = remaining / 60;
        seconds = remaining % 60;
        if (minutes != 0)
            text += " " + std::to_string(minutes) + " min";
        else if (seconds < 10)
            seconds = 10;
    }
    return std::string(kHardwareUpdateBase) + text + " " + std::to_string(seconds) + " sec";
}

} // namespace upgrade
