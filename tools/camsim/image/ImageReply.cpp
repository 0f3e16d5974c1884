// Image reply files: the picture or frame body padded to whole blocks, then the trailer.
#include "image/ImageReply.h"

namespace camsim {

namespace {

// Pads the image data with zeros to whole blocks and appends the trailer, which then fills the short block.
std::vector<std::uint8_t> assembleReply(std::vector<std::uint8_t> data,
                                        const std::vector<std::uint8_t>& trailer, std::size_t blockSize)
{
    const std::size_t remainder = data.size() % blockSize;
    if (remainder != 0 || data.empty())
        data.resize(data.size() + (blockSize - remainder), 0);
    data.insert(data.end(), trailer.begin(), trailer.end());
    return data;
}

} // namespace

std::vector<std::uint8_t> makeJpegReply(const ImageParams& params, std::size_t blockSize)
{
    blockSize = effectiveBlockSize(blockSize);
    return assembleReply(jpegScanData(params), makeTrailer(params, ImageKind::Jpeg, false, blockSize),
                         blockSize);
}

std::vector<std::uint8_t> makeH264Reply(const ImageParams& params, std::size_t blockSize, unsigned ssn,
                                        bool iframe)
{
    blockSize = effectiveBlockSize(blockSize);
    const bool sentIFrame = params.iframeOverride < 0 ? iframe : params.iframeOverride != 0;
    return assembleReply(h264Body(params, ssn, sentIFrame),
                         makeTrailer(params, ImageKind::H264, sentIFrame, blockSize), blockSize);
}

} // namespace camsim
