// H.264 sequence and picture parameter sets for the camera's I-frames, written bit by bit.
#include "H264ParameterSets.h"

#include <bit>

namespace {

// Largest value whose unsigned Exp-Golomb code still fits one 32-bit write.
constexpr std::int32_t kUeLimit = 65534;

bool ueFits(std::int32_t value)
{
    return value >= 0 && value <= kUeLimit;
}

} // namespace

void BitWriter::Init(std::uint8_t* buffer, std::int32_t size)
{
    start = buffer;
    cursor = buffer;
    end = buffer + (size > 0 ? size : 0);
    bitsLeft = 8;
}

void BitWriter::WriteBits(std::int32_t count, std::uint32_t value)
{
    // The end-of-buffer rule: a multi-bit write needs more than four free bytes ahead.
    if (end - cursor <= 4)
        return;
    // A count beyond the width of the value stands for leading zero bits.
    while (count > 32) {
        const std::int32_t zeros = count - 32 < bitsLeft ? count - 32 : bitsLeft;
        *cursor = static_cast<std::uint8_t>(*cursor << zeros);
        bitsLeft -= zeros;
        count -= zeros;
        if (bitsLeft == 0) {
            ++cursor;
            bitsLeft = 8;
        }
    }
    while (count > 0) {
        if (count < 32)
            value &= (std::uint32_t{1} << count) - 1;
        if (count < bitsLeft) {
            *cursor = static_cast<std::uint8_t>((*cursor << count) | value);
            bitsLeft -= count;
            return;
        }
        *cursor = static_cast<std::uint8_t>((*cursor << bitsLeft) | (value >> (count - bitsLeft)));
        count -= bitsLeft;
        ++cursor;
        bitsLeft = 8;
    }
}

void BitWriter::WriteBit(std::uint32_t bit)
{
    if (cursor >= end)
        return;
    *cursor = static_cast<std::uint8_t>((*cursor << 1) | (bit & 1));
    if (--bitsLeft == 0) {
        ++cursor;
        bitsLeft = 8;
    }
}

void BitWriter::AlignZero()
{
    // A partly filled byte always lies inside the buffer: the cursor only reaches the end on a
    // byte boundary.
    if (bitsLeft == 8)
        return;
    *cursor = static_cast<std::uint8_t>(*cursor << bitsLeft);
    ++cursor;
    bitsLeft = 8;
}

void BitWriter::WriteStartCode()
{
    AlignZero();
    WriteBits(24, 1);
}

void BitWriter::WriteTrailingBits()
{
    WriteBit(1);
    if (bitsLeft != 8)
        WriteBits(bitsLeft, 0);
}

void BitWriter::WriteUe(std::uint32_t value)
{
    if (value == 0) {
        WriteBit(1);
        return;
    }
    const std::uint64_t n = std::uint64_t{value} + 1;
    const auto k = static_cast<std::int32_t>(std::bit_width(n));
    if (k > 32) {
        // Only 0xFFFFFFFF: 32 zeros, then a one and 32 zeros.
        WriteBits(32, 0);
        WriteBit(1);
        WriteBits(32, 0);
        return;
    }
    WriteBits(2 * k - 1, static_cast<std::uint32_t>(n));
}

void BitWriter::WriteSe(std::int32_t value)
{
    const std::int64_t v = value;
    WriteUe(static_cast<std::uint32_t>(v > 0 ? 2 * v - 1 : -2 * v));
}

bool H264WindowDescribable(std::int32_t width, std::int32_t height)
{
    return width >= 16 && height >= 16 && ueFits(width / 16 - 1) && ueFits(height / 16 - 1);
}

std::int32_t MakeH264ParameterSets(std::int32_t width, std::int32_t height, std::int32_t cropLeft,
                                   std::int32_t cropRight, std::int32_t cropTop, std::int32_t cropBottom,
                                   std::int32_t noDeblockingControl, std::uint8_t* buffer, std::int32_t size)
{
    if (!H264WindowDescribable(width, height) || !ueFits(cropLeft) || !ueFits(cropRight) ||
        !ueFits(cropTop) || !ueFits(cropBottom))
        return 0;

    BitWriter w;
    w.Init(buffer, size);

    // Sequence parameter set.
    w.WriteStartCode();
    w.WriteBits(8, 0x67); // nal_ref_idc 3, nal_unit_type 7
    w.WriteBits(8, 66);   // profile_idc: Baseline
    for (int i = 0; i < 4; ++i)
        w.WriteBit(0);  // constraint_set0..3_flag
    w.WriteBits(4, 0);  // reserved_zero_4bits
    w.WriteBits(8, 51); // level_idc
    w.WriteUe(0);       // seq_parameter_set_id
    w.WriteUe(0);       // log2_max_frame_num_minus4
    w.WriteUe(0);       // pic_order_cnt_type
    w.WriteUe(1);       // log2_max_pic_order_cnt_lsb_minus4
    w.WriteUe(1);       // num_ref_frames
    w.WriteBit(0);      // gaps_in_frame_num_value_allowed_flag
    w.WriteUe(static_cast<std::uint32_t>(width / 16 - 1));
    w.WriteUe(static_cast<std::uint32_t>(height / 16 - 1));
    w.WriteBit(1); // frame_mbs_only_flag
    w.WriteBit(1); // direct_8x8_inference_flag
    const bool cropping = cropRight != 0 || cropBottom != 0;
    w.WriteBit(cropping ? 1 : 0);
    if (cropping) {
        w.WriteUe(static_cast<std::uint32_t>(cropLeft));
        w.WriteUe(static_cast<std::uint32_t>(cropRight));
        w.WriteUe(static_cast<std::uint32_t>(cropTop));
        w.WriteUe(static_cast<std::uint32_t>(cropBottom));
    }
    w.WriteBit(0); // vui_parameters_present_flag
    w.WriteTrailingBits();

    // Picture parameter set.
    w.WriteStartCode();
    w.WriteBits(8, 0x68); // nal_ref_idc 3, nal_unit_type 8
    w.WriteUe(0);         // pic_parameter_set_id
    w.WriteUe(0);         // seq_parameter_set_id
    w.WriteBit(0);        // entropy_coding_mode_flag: CAVLC
    w.WriteBit(0);        // pic_order_present_flag
    w.WriteUe(0);         // num_slice_groups_minus1
    w.WriteUe(0);         // num_ref_idx_l0_active_minus1
    w.WriteUe(0);         // num_ref_idx_l1_active_minus1
    w.WriteBit(0);        // weighted_pred_flag
    w.WriteBits(2, 0);    // weighted_bipred_idc
    w.WriteSe(0);         // pic_init_qp_minus26
    w.WriteSe(0);         // pic_init_qs_minus26
    w.WriteSe(0);         // chroma_qp_index_offset
    w.WriteBit(noDeblockingControl == 0 ? 1 : 0);
    w.WriteBit(0); // constrained_intra_pred_flag
    w.WriteBit(0); // redundant_pic_cnt_present_flag
    w.WriteTrailingBits();

    return w.Written();
}
