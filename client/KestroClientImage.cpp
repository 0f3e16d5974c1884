// The camera client's image path: one JPEG picture or H.264 frame per request, completed from its trailer.
//
// A reply is a TFTP read of "image?" or "h264?ssn=N;iframe=F;". Its last, short block is the trailer
// (see ImageTrailer.h), which is parsed and cut off. The data are received at a fixed offset of the
// caller's stream so that the completed image can be written around them in place:
//
//   JPEG:   | header (1105, ends 3F 00) | data from its third byte ... |
//           data received from 1103 on; the header's last two bytes replace the first two received
//   H.264:  | SPS PPS | 00 00 00 01 65 | frame data ... | 00 00 01 09 10 |
//           data received from 30 on; the header bytes end there, the frame begins at 30 - n
#include "KestroClient.h"

#include "EVKException.h"
#include "FirmwareVersions.h"
#include "GIdTFTPClientUse.h"
#include "GMemoryStream.h"
#include "GUtil.h"
#include "H264ParameterSets.h"
#include "ImageTrailer.h"
#include "JpegHeader.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr std::int32_t kH264DataOffset = 30;
constexpr std::int32_t kH264HeaderBuffer = 30;

constexpr std::uint8_t kAccessUnitDelimiter[5] = {0x00, 0x00, 0x01, 0x09, 0x10};

bool isMultiH264(std::uint32_t model)
{
    return model == cmMULTI_H264 || model == cmMULTI_ALT_H264;
}

std::uint32_t h264MinimumTrailer(std::uint32_t model)
{
    return isMultiH264(model) ? imagetrailer::kMultiH264Minimum : imagetrailer::kSingleH264Minimum;
}

// Base-line and single-sensor H.264 models: the ones whose trailer carries a motion matrix.
bool hasSingleSensorMatrix(std::uint32_t model)
{
    return IsBaseLineModel(model) || model == cmSXGA_H264 || model == cmSXGA_H264_R || model == cmUXGA_H264 ||
           model == cmHD_H264 || model == cmQXGA_H264 || model == cmQSXGA_H264 || model == cmHIRES_H264;
}

std::uint32_t readLe32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The picture's checksum: the sum of the little-endian words 0 to 103, 128 to 255 and every 256th word
// from 256 on below end / 4, stored as word 104 (the first four bytes of the Exif description).
void storeChecksum(std::uint8_t* data, std::uint32_t end)
{
    std::uint32_t sum = 0;
    for (std::uint32_t k = 0; k < 104; ++k)
        sum += readLe32(data + 4 * k);
    for (std::uint32_t k = 128; k < 256; ++k)
        sum += readLe32(data + 4 * k);
    for (std::uint32_t k = 256; k < end / 4; k += 256)
        sum += readLe32(data + 4 * k);
    std::uint8_t* field = data + jpegheader::kDescriptionOffset;
    for (int i = 0; i < 4; ++i)
        field[i] = static_cast<std::uint8_t>(sum >> (8 * i));
}

} // namespace

bool KestroClient::IsH264Model() const
{
    return IsKnownModel(camera.modelCode) && IsH264Code(camera.modelCode);
}

void KestroClient::ResetImageInfo()
{
    std::memset(trailerMac, 0, sizeof trailerMac);
    std::memset(trailerCopy, 0, sizeof trailerCopy);
    trailerCopyLength = 0;
}

void KestroClient::ImageDefault(std::uint8_t type, std::int32_t sequence, std::int32_t* iframe)
{
    if (camera.compactLine)
        throw EVKNotSupported("[SDK] ImageDefault() is not supported by the compact-line model");
    if (type == 1 && !IsH264Model())
        throw EVKException("this camera model do not support H.264");
    if (imageStream == nullptr)
        throw EVKException("[SDK] ImageDefault() no image stream is set");
    BuildImageRequest(type, sequence, iframe != nullptr ? *iframe : 0);
    pool->Get(imageRequest, *imageStream);
    FinishImage(type, iframe);
}

void KestroClient::BuildImageRequest(std::uint8_t type, std::int32_t sequence, std::int32_t iframe)
{
    ResetImageInfo();
    if (!camera.multiSensor) {
        std::int32_t divisor;
        if (resolution == 0)
            divisor = 1;
        else if (resolution == 1)
            divisor = 2;
        else
            throw EVKCameraUnknown("cpRESOLUTION is unknown");
        // A camera without the quality parameter never filled the cache: its picture is described by
        // the trailer (or by the header prepared last), and the request goes out all the same.
        const bool qualityCached = quality != 0 && AvailableTable().Is(cpQUALITY, camera);
        if (qualityCached) {
            JpegQuality().SetQuality(imREQUEST, quality);
            JpegQuality().PrepareHeaderForRegime(requestWidth / divisor, requestHeight / divisor, imREQUEST);
        }
    }

    imageStream->SetSize(static_cast<std::uint32_t>(jpegheader::kHeaderSize));
    dataOffset = type == 0 ? static_cast<std::int32_t>(imageStream->GetSize()) - 2 : kH264DataOffset;
    imageStream->SetPosition(static_cast<std::uint32_t>(dataOffset));

    requestName = type == 1 ? "h264" : "image";
    imageRequest = requestName + "?";
    if (type == 1) {
        AppendRequestParameter(imageRequest, "ssn", std::to_string(std::int64_t{sequence} + 1));
        AppendRequestParameter(imageRequest, "iframe", iframe != 0 ? "1" : "0");
        imageRequest = ReplaceChar(imageRequest, '&', ';') + ";";
    }
}

void KestroClient::FinishImage(std::uint8_t type, std::int32_t* iframe)
{
    const std::uint32_t minimum = h264MinimumTrailer(camera.modelCode);
    const std::uint32_t block = packet->Block();
    const std::uint32_t length = packet->Length();
    if (type == 1 && length < minimum)
        throw EVKException("last packet is too short!");
    if (block == 0)
        return;

    // The trailer must lie inside what arrived.
    const std::uint64_t offset64 =
        std::uint64_t{block - 1} * pool->Current().GetBlockSize() + static_cast<std::uint32_t>(dataOffset);
    if (offset64 + length > imageStream->GetSize())
        throw EVKException("[SDK] ImageDefault() the image trailer lies beyond the received data");
    const auto trailerOffset = static_cast<std::uint32_t>(offset64);
    imageStream->SetSize(trailerOffset + length);

    std::int32_t iframeFlag = 0;
    if (type == 1) {
        iframeFlag = static_cast<std::int8_t>(*imageStream->PtrAt(trailerOffset + minimum - 1));
        if (iframe != nullptr)
            *iframe = iframeFlag;
    }

    bool multiHeaderKnown = false;
    if (Version() >= kFirmwareReplyTrailer)
        multiHeaderKnown = ParseTrailer(type, trailerOffset, length);

    std::uint8_t header[kH264HeaderBuffer + 5];
    std::int32_t headerBytes = 0;
    if (type == 1) {
        if (iframeFlag != 0)
            headerBytes = BuildH264Header(imageStream->PtrAt(trailerOffset), header);
        const std::uint8_t* data = imageStream->PtrAt(static_cast<std::uint32_t>(dataOffset));
        if (data[0] != 0 || data[1] != 0) {
            const std::uint8_t startCode[5] = {0x00, 0x00, 0x00, 0x01,
                                               static_cast<std::uint8_t>(iframeFlag != 0 ? 0x65 : 0x41)};
            std::memcpy(header + headerBytes, startCode, sizeof startCode);
            headerBytes += 5;
        }
    }

    if (block <= 1) {
        imageStream->SetSize(0);
        return;
    }

    // A multi-sensor picture is described only by its trailer; without the window there is no header.
    if (type == 0 && camera.multiSensor && Version() >= kFirmwareReplyTrailer && !multiHeaderKnown)
        throw EVKException("[SDK] ImageDefault() the image trailer is too short");

    imageStream->SetSize(trailerOffset);
    if (type == 0) {
        imageStream->SetPosition(0);
        // Without a header (no quality known and none in the trailer) its place is zeroed, so that
        // neither an earlier picture's header nor stale bytes can pass for this picture's.
        if (JpegQuality().CurrentHeader() == nullptr)
            std::memset(imageStream->GetMemory(), 0, jpegheader::kHeaderSize);
        JpegQuality().WriteHeader(*imageStream);
        storeChecksum(imageStream->GetMemory(), trailerOffset);
        imageStream->SetPosition(0);
        return;
    }

    std::uint32_t end = trailerOffset;
    const std::uint8_t* data = imageStream->GetMemory();
    while (end > static_cast<std::uint32_t>(dataOffset) && data[end - 1] == 0)
        --end;
    imageStream->SetSize(end + sizeof kAccessUnitDelimiter);
    imageStream->SetPosition(end);
    imageStream->Write(kAccessUnitDelimiter, sizeof kAccessUnitDelimiter);
    const auto frameStart = static_cast<std::uint32_t>(dataOffset - headerBytes);
    imageStream->SetPosition(frameStart);
    imageStream->Write(header, static_cast<std::uint32_t>(headerBytes));
    imageStream->SetPosition(frameStart);
}

bool KestroClient::ParseTrailer(std::uint8_t, std::uint32_t trailerOffset, std::uint32_t trailerLength)
{
    using namespace imagetrailer;
    const TrailerView trailer(imageStream->PtrAt(trailerOffset), trailerLength);
    if (trailer.Holds(kMac, kMacSize))
        std::memcpy(trailerMac, trailer.Data() + kMac, kMacSize);

    bool multiHeaderKnown = false;
    if (camera.multiSensor) {
        if (const auto b = trailer.Byte(kMultiSensorByte)) {
            sensorIndex = *b & 3;
            zoomed = *b & 8;
        }
        const auto window = trailer.Rect(kMultiWindow);
        const auto q = trailer.Byte(kMultiQuality);
        if (window && q) {
            JpegQuality().PrepareHeader(window->width, window->height, *q);
            multiHeaderKnown = true;
        }
    } else if (!camera.compactLine && Version() >= kFirmwareTrailerWindow) {
        // A trailer too short for the window leaves the header that the request prepared.
        const auto window = trailer.Rect(kSingleWindow);
        const auto flags = trailer.Byte(kSingleWindowFlags);
        const auto q = trailer.Byte(kSingleQuality);
        if (window && flags && q) {
            std::int32_t width = window->width;
            std::int32_t height = window->height;
            if (width == 0 && camera.modelCode == cmQXGA)
                width = 2048;
            if ((*flags & 4) == 0) {
                width /= 2;
                height /= 2;
            }
            JpegQuality().PrepareHeader(width, height, *q);
        }
    }

    if (mdExtMode == -1)
        MdExtMode();
    const std::size_t matrixSize = mdExtMode == 1 ? 128 : 64;
    std::size_t matrixOffset = 0;
    if (hasSingleSensorMatrix(camera.modelCode) && Version() >= kFirmwareTrailerMotionMatrix)
        matrixOffset = mdExtMode == 1 ? kSingleMotionExt : kSingleMotion;
    else if (camera.multiSensor)
        matrixOffset = mdExtMode == 1 ? kMultiMotionExt : kMultiMotion;
    if (matrixOffset != 0) {
        if (trailer.Holds(matrixOffset, matrixSize))
            std::memcpy(mdBuffer, trailer.Data() + matrixOffset, matrixSize);
        else
            std::memset(mdBuffer, 0, matrixSize);
    }

    trailerCopyLength = std::min<std::uint32_t>(trailerLength, kCopySize);
    std::memcpy(trailerCopy, trailer.Data(), trailerCopyLength);

    if (const auto status = trailer.Byte(kStatus); status && (*status & 1) != 0) {
        // Identification selects the scale table anew, which drops the prepared header; the picture
        // in hand still needs the one for its own size and quality index.
        const auto prepared = JpegQuality().CurrentRequest();
        Reidentify();
        if (prepared)
            JpegQuality().PrepareHeader(prepared->width, prepared->height, prepared->quality);
    }
    return multiHeaderKnown;
}

std::int32_t KestroClient::BuildH264Header(const std::uint8_t* trailer, std::uint8_t* buffer)
{
    TrailerRect window;
    if (isMultiH264(camera.modelCode)) {
        window = ParseTrailerRect(trailer + imagetrailer::kMultiWindow);
    } else {
        window = ParseTrailerRect(trailer + imagetrailer::kSingleWindow);
        if ((trailer[imagetrailer::kSingleWindowFlags] & 4) == 0) {
            window.width /= 2;
            window.height /= 2;
        }
    }
    // Narrower or lower than one macroblock, or a window whose corners are reversed: the parameter
    // sets cannot describe it.
    if (!H264WindowDescribable(window.width, window.height))
        throw EVKException(
            formatText("[SDK] ImageDefault() H.264 window %dx%d is too small for parameter sets",
                       static_cast<int>(window.width), static_cast<int>(window.height)));
    return MakeH264ParameterSets(window.width, window.height, 0, 0, 0, 0, 0, buffer, kH264HeaderBuffer);
}
