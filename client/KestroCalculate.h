// Third layer of the camera client: image regime, JPEG quality and the requested image size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ImageResolution.h"
#include "JpegQuality.h"
#include "KestroClientInherit1.h"

class KestroCalculate : public KestroClientInherit1 {
public:
    using Quality = KestroJpegQuality;

    explicit KestroCalculate(std::int32_t user);
    ~KestroCalculate() override;

    // After every identification: picks the quality table for the firmware (versions up to 192 get
    // the fixed qualities 3, 5 and 5 for the full, half and zoom regimes), gives an unset requested
    // size the model's default and clips it to the sensor window the camera reports.
    void UpdateGeometry() override;

    // Header regime of compact-line pictures; initially imFULL.
    void SetHeaderRegime(IMAGE_RESOLUTION regime) { headerRegime = regime; }
    IMAGE_RESOLUTION HeaderRegime() const { return headerRegime; }

    Quality& JpegQuality() { return *jpegQuality; }
    const Quality& JpegQuality() const { return *jpegQuality; }

    // The requested image size (0 = unset) and the second copy of the height.
    std::int32_t RequestedWidth() const { return requestedWidth; }
    std::int32_t RequestedHeight() const { return requestedHeight; }
    std::int32_t RequestedHeightCopy() const { return requestedHeightCopy; }

protected:
    std::string requestName = "image";
    IMAGE_RESOLUTION headerRegime = imFULL;
    std::unique_ptr<Quality> jpegQuality;
    std::int32_t doubleScan = 0;
    std::uint8_t perCent = 0;
    std::int32_t requestedWidth = 0;
    std::int32_t requestedHeight = 0;
    std::int32_t requestedHeightCopy = 0;
};
