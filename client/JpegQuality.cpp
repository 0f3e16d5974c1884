// JPEG quality of a camera client: an index per image regime, the firmware's scale table, finished headers.
#include "JpegQuality.h"

#include "Clock.h"
#include "EVKException.h"
#include "GStream.h"
#include "JpegHeader.h"

namespace {

// Refusal text shared by SetQuality and PrepareHeader.
constexpr const char* kQualityNotValid = "Value of quality is not valid";

} // namespace

// Conformity orders keys greatest first, so lower_bound picks the greatest key not above a
// version: 50000 gets the 41229 table (indices 1 to 25), 30000 the 0 table (indices 1 to 5).
KestroJpegQuality::Conformity KestroJpegQuality::BuildConformity()
{
    KestroJpegQuality::Conformity table;
    table[0] = {{1, 1.5f}, {2, 1.25f}, {3, 1.0f}, {4, 0.75f}, {5, 0.5f}};
    // Index 20 is 0.825 (the float nearest to it), not 0.875.
    table[41229] = {{1, 3.25f},   {2, 3.125f},  {3, 3.0f},    {4, 2.875f},  {5, 2.75f},
                    {6, 2.625f},  {7, 2.5f},    {8, 2.375f},  {9, 2.25f},   {10, 2.125f},
                    {11, 2.0f},   {12, 1.875f}, {13, 1.75f},  {14, 1.625f}, {15, 1.5f},
                    {16, 1.375f}, {17, 1.25f},  {18, 1.125f}, {19, 1.0f},   {20, 0.825f},
                    {21, 0.75f},  {22, 0.625f}, {23, 0.5f},   {24, 0.375f}, {25, 0.25f}};
    return table;
}

// Index 1 lies in both tables, so each regime starts valid whichever firmware is selected.
KestroJpegQuality::KestroJpegQuality() : regimeQualities{{imFULL, 1}, {imHALF, 1}, {imZOOM, 1}} {}

void KestroJpegQuality::SelectConformity(std::uint32_t firmwareVersion)
{
    // current points into cache, so it is dropped together with the cache and WriteHeader writes
    // nothing until the next PrepareHeader.
    cache.clear();
    current = nullptr;
    currentRequest.reset();
    const Conformity& table = ConformityTable();
    // The key 0 entry covers every version below 41229.
    const auto it = table.lower_bound(firmwareVersion);
    if (it == table.end())
        throw EVKCameraUnknown("unknown version");
    active = it->second;
}

void KestroJpegQuality::SetQuality(IMAGE_RESOLUTION regime, std::int32_t quality)
{
    // Before any SelectConformity the active table is empty, so every index is refused.
    if (!active.contains(quality))
        throw EVKParameterOutOfRange(kQualityNotValid);
    regimeQualities[regime] = quality;
}

std::int32_t KestroJpegQuality::GetQuality(IMAGE_RESOLUTION regime)
{
    return regimeQualities[regime];
}

void KestroJpegQuality::PrepareHeaderForRegime(std::int32_t width, std::int32_t height,
                                               IMAGE_RESOLUTION regime)
{
    PrepareHeader(width, height, GetQuality(regime));
}

std::int32_t KestroJpegQuality::EffectiveIndex(std::int32_t quality) const
{
    if (active.empty())
        return 0;
    if (active.contains(quality))
        return quality;
    const std::int32_t lowest = active.begin()->first;
    const std::int32_t highest = active.rbegin()->first;
    // With indices 1 to 25, quality 0 becomes 1 and quality 30 becomes 25.
    return quality < lowest ? lowest : highest;
}

void KestroJpegQuality::PrepareHeader(std::int32_t width, std::int32_t height, std::int32_t quality)
{
    // The cache is keyed by the effective index while currentRequest keeps the asked quality, so
    // 30 and 25 share one header.
    const std::int32_t index = EffectiveIndex(quality);
    const auto scale = active.find(index);
    if (scale == active.end())
        throw EVKParameterOutOfRange(kQualityNotValid);
    // A new entry starts as an empty vector, so BuildHeader appends exactly one header to it.
    auto [entry, added] = cache.try_emplace(HeaderInfo{width, height, index});
    if (added)
        BuildHeader(entry->second, width, height, restartInterval, scale->second, scale->second);
    current = &entry->second;
    currentRequest = HeaderInfo{width, height, quality};
    const platform::LocalTime now = platform::clock().localTime();
    // The date is written into the cached vector itself, so a reused header carries the latest
    // stamp.
    jpegheader::StampDate(current->data(), now.year, now.month, now.day, now.hour, now.minute, now.second);
}

void KestroJpegQuality::WriteHeader(GStream& stream) const
{
    if (current != nullptr)
        stream.Write(current->data(), static_cast<std::uint32_t>(current->size()));
}

void KestroJpegQuality::BuildHeader(std::vector<std::uint8_t>& out, std::int32_t width, std::int32_t height,
                                    std::int32_t restartInterval, float luminanceScale,
                                    float chrominanceScale)
{
    jpegheader::BuildHeader(out, width, height, restartInterval, luminanceScale, chrominanceScale);
}
