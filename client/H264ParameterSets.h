// H.264 sequence and picture parameter sets for the camera's I-frames, written bit by bit.
#pragma once

#include <cstdint>

// Most-significant-bit-first writer over a caller's buffer, with the Exp-Golomb codes of H.264.
//
// The writer never clears the buffer: bits are shifted into the cursor byte, so whatever the byte
// held is shifted out by the time it is complete. It never fails: a multi-bit write that starts in
// the last four bytes of the buffer writes nothing, a single bit may still go into them.
class BitWriter {
public:
    void Init(std::uint8_t* buffer, std::int32_t size);

    // The count low bits of the value, most significant first (counts above 32 lead with zeros).
    void WriteBits(std::int32_t count, std::uint32_t value);
    void WriteBit(std::uint32_t bit);
    // Pads the cursor byte with zero bits and moves on; nothing when the byte is empty.
    void AlignZero();
    void Align() { AlignZero(); }
    // Byte alignment, then 00 00 01.
    void WriteStartCode();
    // The stop bit 1, then zero bits up to the byte boundary.
    void WriteTrailingBits();
    // Unsigned and signed Exp-Golomb codes.
    void WriteUe(std::uint32_t value);
    void WriteSe(std::int32_t value);

    std::int32_t Written() const { return static_cast<std::int32_t>(cursor - start); }

private:
    std::uint8_t* start = nullptr;
    std::uint8_t* cursor = nullptr;
    std::uint8_t* end = nullptr;
    std::int32_t bitsLeft = 8;
};

// Writes the sequence set (Baseline profile, level 5.1, one reference frame, optional cropping) and
// the picture set (CAVLC, deblocking control present unless noDeblockingControl is nonzero), each
// behind a three-byte start code, without emulation-prevention bytes. Returns the bytes written.
//
// A picture narrower or lower than one macroblock, a negative crop or one beyond 65534 cannot be
// described; then nothing is written and the result is 0.
std::int32_t MakeH264ParameterSets(std::int32_t width, std::int32_t height, std::int32_t cropLeft,
                                   std::int32_t cropRight, std::int32_t cropTop, std::int32_t cropBottom,
                                   std::int32_t noDeblockingControl, std::uint8_t* buffer, std::int32_t size);

// True when MakeH264ParameterSets can describe a picture of this size.
bool H264WindowDescribable(std::int32_t width, std::int32_t height);
