// JPEG quality of a camera client: an index per image regime, the firmware's scale table, finished headers.
#pragma once

#include "CompareInvert.h"
#include "ImageResolution.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class GStream;

// The quantisation a camera uses is one of two scale tables chosen by its firmware version, indexed by
// the picture's quality index. Headers are built once per width, height and index and kept until the
// next camera is identified; each preparation re-stamps the date.
class KestroJpegQuality {
public:
    // Cache key, ordered by width, then height, then quality index.
    struct HeaderInfo {
        std::int32_t width;
        std::int32_t height;
        std::int32_t quality;
        auto operator<=>(const HeaderInfo&) const = default;
    };
    using ScaleTable = std::map<std::int32_t, float>;
    // Firmware version (greatest first, so lower_bound finds the greatest key not above a version)
    // to scale table.
    using Conformity = std::map<std::uint32_t, ScaleTable, CompareInvert<std::uint32_t>>;

    // The library-wide table of the two firmware generations (keys 0 and 41229), built by
    // KestroclientInitialize (on first use if it has not run).
    static const Conformity& ConformityTable();
    static Conformity BuildConformity();

    KestroJpegQuality();

    // Empties the header cache; the active table becomes the entry for this firmware version.
    void SelectConformity(std::uint32_t firmwareVersion);
    // Stores the index for the regime; an index outside the active table raises
    // EVKParameterOutOfRange "Value of quality is not valid" and changes nothing.
    void SetQuality(IMAGE_RESOLUTION regime, std::int32_t quality);
    // The stored index, 0 for a regime never set.
    std::int32_t GetQuality(IMAGE_RESOLUTION regime);
    void PrepareHeaderForRegime(std::int32_t width, std::int32_t height, IMAGE_RESOLUTION regime);
    // Makes the header for the three values current (built when the cache lacks it) and stamps the
    // local time into it. An index that the active table lacks is described with the nearest index
    // the table holds; the table itself is never extended. With no table selected yet this raises
    // EVKParameterOutOfRange "Value of quality is not valid".
    void PrepareHeader(std::int32_t width, std::int32_t height, std::int32_t quality);
    // Writes the current header's 1105 bytes at the stream's position; nothing without one.
    void WriteHeader(GStream& stream) const;
    // Appends a new header to the vector.
    static void BuildHeader(std::vector<std::uint8_t>& out, std::int32_t width, std::int32_t height,
                            std::int32_t restartInterval, float luminanceScale, float chrominanceScale);

    // The index whose scale describes a picture of this quality index: the index itself when the
    // active table holds it, otherwise the nearest one it holds (0 with no table selected).
    std::int32_t EffectiveIndex(std::int32_t quality) const;

    const ScaleTable& ActiveTable() const { return active; }
    const std::vector<std::uint8_t>* CurrentHeader() const { return current; }
    // Width, height and quality index as the current header was asked for; none with no current header.
    std::optional<HeaderInfo> CurrentRequest() const { return currentRequest; }
    std::size_t CachedHeaders() const { return cache.size(); }
    std::int32_t RestartInterval() const { return restartInterval; }

private:
    std::int32_t restartInterval = 16;
    std::map<IMAGE_RESOLUTION, std::int32_t> regimeQualities;
    std::map<HeaderInfo, std::vector<std::uint8_t>> cache;
    std::vector<std::uint8_t>* current = nullptr;
    std::optional<HeaderInfo> currentRequest;
    ScaleTable active;
};
