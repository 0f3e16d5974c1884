// Third layer of the camera client: image regime, JPEG quality and the requested image size.
#include "KestroCalculate.h"

#include "FirmwareVersions.h"

namespace {

// Default requested size of each model: width, height and the second copy of the height. The compact
// pair and the multi-sensor models have none.
struct RequestedSize {
    std::uint32_t model;
    std::int32_t width;
    std::int32_t height;
    std::int32_t heightCopy;
};

constexpr RequestedSize kDefaultSizes[] = {
    {cmSXGA, 1280, 1024, 1024},    {cmSXGA_H264, 1280, 1024, 1024},  {cmSXGA_H264_R, 1280, 1024, 1024},
    {cmGENERIC, 1520, 1144, 1140}, {cmUXGA, 1600, 1200, 1200},       {cmUXGA_H264, 1600, 1200, 1200},
    {cmHD_H264, 1920, 1200, 1200}, {cmQXGA, 1920, 1200, 1200},       {cmQXGA_H264, 1920, 1200, 1200},
    {cmQSXGA, 2592, 1944, 1944},   {cmQSXGA_H264, 2592, 1944, 1944}, {cmHIRES_H264, 3648, 2752, 2752},
};

} // namespace

KestroCalculate::KestroCalculate(std::int32_t user)
    : KestroClientInherit1(user), jpegQuality(std::make_unique<Quality>())
{
}

KestroCalculate::~KestroCalculate() = default;

void KestroCalculate::UpdateGeometry()
{
    jpegQuality->SelectConformity(camera.firmwareVersion);
    if (Version() <= kFirmwareLastFixedQualities) {
        jpegQuality->SetQuality(imFULL, 3);
        jpegQuality->SetQuality(imHALF, 5);
        jpegQuality->SetQuality(imZOOM, 5);
    }
    if (requestedWidth == 0 || requestedHeight == 0 || requestedHeightCopy == 0) {
        for (const auto& row : kDefaultSizes) {
            if (row.model == camera.modelCode) {
                requestedWidth = row.width;
                requestedHeight = row.height;
                requestedHeightCopy = row.heightCopy;
            }
        }
    }
    const long maxWidth = SensorWidth();
    const long maxHeight = SensorHeight();
    if (requestedWidth > maxWidth)
        requestedWidth = static_cast<std::int32_t>(maxWidth);
    if (requestedHeight > maxHeight) {
        requestedHeight = static_cast<std::int32_t>(maxHeight);
        requestedHeightCopy = static_cast<std::int32_t>(maxHeight);
    }
}
