/*
 * Decodes 16-byte BC7 and BC6H texture blocks into 4 by 4 pixels of 8-bit RGBA, 64 bytes out. Both
 * decoders read the block as one stream of 128 bits through BlockBits: the mode in the lowest bits
 * picks a table row, and the row says how the rest splits into endpoints, partition and indices. A
 * pixel is then blended between the two endpoints of its subset. BlockBits keeps a running
 * position, so the order of the reads is part of the format and must not change. The partition,
 * anchor and weight tables serve both formats; BC7 blends in 8 bits, BC6H in 16 bits and narrows
 * at the end.
 */
#include "export/bc67.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <utility>

namespace dovuzeruro::model_export::bc {
namespace {

// The 128 bits of a block, read from bit 0 upwards.
class BlockBits {
 public:
  explicit BlockBits(const std::uint8_t* block) {
    std::memcpy(&lo_, block, 8);
    std::memcpy(&hi_, block + 8, 8);
    // Byte 0 of the block has to end up in the lowest bits, so a big-endian load is turned round.
    if constexpr (std::endian::native == std::endian::big) {
      lo_ = std::byteswap(lo_);
      hi_ = std::byteswap(hi_);
    }
  }

  void seek(unsigned pos) { pos_ = pos; }

  // n <= 32; the mode layouts add up to exactly 128 bits, so no read passes the end.
  unsigned take(unsigned n) {
    std::uint64_t v = 0;
    if (pos_ >= 64) {
      v = hi_ >> (pos_ - 64);
    } else if (pos_ == 0) {
      // A case of its own because the branch below would shift by 64, which is undefined.
      v = lo_;
    } else {
      // Joins both halves: at position 60, a take of 8 gets four bits from the top of lo_ and four
      // from the bottom of hi_.
      v = (lo_ >> pos_) | (hi_ << (64 - pos_));
    }
    pos_ += n;
    // For n = 0 the mask is 0, so an absent field reads as 0 and the position stays put.
    return static_cast<unsigned>(v & ((std::uint64_t{1} << n) - 1));
  }

 private:
  std::uint64_t lo_ = 0;
  std::uint64_t hi_ = 0;
  unsigned pos_ = 0;
};

// Subset of each pixel: one bit per pixel for two subsets, two bits per pixel for three; pixel 0 lowest.
constexpr std::array<std::uint16_t, 64> kPartitions2 = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8,
    0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE, 0x088C, 0x3110,
    0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696,
    0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720,
    0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22};

// Entry 0 ends in 0x50, so pixels 0 and 1 are in subset 0 and pixels 2 and 3 in subset 1; its top
// two bits put pixel 15 in subset 2.
constexpr std::array<std::uint32_t, 64> kPartitions3 = {
    0xAA685050, 0x6A5A5040, 0x5A5A4200, 0x5450A0A8, 0xA5A50000, 0xA0A05050, 0x5555A0A0, 0x5A5A5050,
    0xAA550000, 0xAA555500, 0xAAAA5500, 0x90909090, 0x94949494, 0xA4A4A4A4, 0xA9A59450, 0x2A0A4250,
    0xA5945040, 0x0A425054, 0xA5A5A500, 0x55A0A0A0, 0xA8A85454, 0x6A6A4040, 0xA4A45000, 0x1A1A0500,
    0x0050A4A4, 0xAAA59090, 0x14696914, 0x69691400, 0xA08585A0, 0xAA821414, 0x50A4A450, 0x6A5A0200,
    0xA9A58000, 0x5090A0A8, 0xA8A09050, 0x24242424, 0x00AA5500, 0x24924924, 0x24499224, 0x50A50A50,
    0x500AA550, 0xAAAA4444, 0x66660000, 0xA5A0A5A0, 0x50A050A0, 0x69286928, 0x44AAAA44, 0x66666600,
    0xAA444444, 0x54A854A8, 0x95809580, 0x96969600, 0xA85454A8, 0x80959580, 0xAA141414, 0x96960000,
    0xAAAA1414, 0xA05050A0, 0xA0A5A5A0, 0x96000000, 0x40804080, 0xA9A8A9A8, 0xAAAAAA44, 0x2A4A5254};

// Pixel whose index is stored with one bit less: subset 1 of two, subsets 1 and 2 of three (subset 0 uses pixel 0).
constexpr std::array<std::uint8_t, 64> kAnchor2 = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
                                                   15, 2,  8,  2,  2,  8,  8,  15, 2,  8,  2,  2,  8,  8,  2,  2,
                                                   15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6,
                                                   6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2,  15};
constexpr std::array<std::uint8_t, 64> kAnchor3Second = {
    3, 3,  15, 15, 8, 3,  15, 15, 8,  8, 6,  6, 6,  5,  3,  3,  3, 3,  8, 15, 3, 3, 6, 10, 5, 8,  8, 6,  8,  5,  15, 15,
    8, 15, 3,  5,  6, 10, 8,  15, 15, 3, 15, 5, 15, 15, 15, 15, 3, 15, 5, 5,  5, 8, 5, 10, 5, 10, 8, 13, 15, 12, 3,  3};
constexpr std::array<std::uint8_t, 64> kAnchor3Third = {15, 8, 8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,
                                                        15, 8, 15, 3,  15, 8,  15, 8,  3,  15, 6,  10, 15, 15, 10, 8,
                                                        15, 3, 15, 10, 10, 8,  9,  10, 6,  15, 8,  15, 3,  6,  6,  8,
                                                        15, 3, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8};

// Weights are in 64ths of the second endpoint, so the first and last index hit the endpoints
// exactly.
constexpr std::array<std::uint8_t, 4> kWeights2 = {0, 21, 43, 64};
constexpr std::array<std::uint8_t, 8> kWeights3 = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr std::array<std::uint8_t, 16> kWeights4 = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// The callers pass 2, 3 or 4; the tables have 4, 8 and 16 entries, so an index of that many bits
// stays inside.
constexpr const std::uint8_t* weights_for(unsigned index_bits) {
  return index_bits == 2 ? kWeights2.data() : index_bits == 3 ? kWeights3.data() : kWeights4.data();
}

unsigned subset_of(unsigned subsets, unsigned partition, unsigned pixel) {
  // Example: partition 0 is 0xCCCC, whose bits 2 and 3 are set in each group of four, so the right
  // half of the block is subset 1.
  if (subsets == 2) return (kPartitions2[partition] >> pixel) & 1u;
  if (subsets == 3) return (kPartitions3[partition] >> (2 * pixel)) & 3u;
  return 0;
}

// The top index bit of an anchor pixel is 0 by the format's rule and is not stored. Reading one
// bit too many or too few here would shift the indices of the pixels that follow. With two subsets
// and partition 0 the anchors are pixels 0 and 15.
bool is_anchor(unsigned subsets, unsigned partition, unsigned pixel) {
  if (pixel == 0) return true;
  if (subsets == 2) return pixel == kAnchor2[partition];
  if (subsets == 3) return pixel == kAnchor3Second[partition] || pixel == kAnchor3Third[partition];
  return false;
}

// Widths of the header parts, in the order they are read; a width of 0 means that the part is
// absent. With endpoint_pbits an endpoint has its own extra low bit, with shared_pbits the two
// ends of a subset have one in common.
struct Bc7Mode {
  std::uint8_t subsets;
  std::uint8_t partition_bits;
  std::uint8_t rotation_bits;
  std::uint8_t index_selection_bits;
  std::uint8_t color_bits;
  std::uint8_t alpha_bits;
  bool endpoint_pbits;
  bool shared_pbits;
  std::uint8_t index_bits;
  std::uint8_t secondary_index_bits;
};

// The row number is the mode number, and a row has to account for 128 bits. Mode 1 has 2 mode
// bits, 6 partition bits, 72 colour bits, 2 shared low bits and 46 index bits.
constexpr std::array<Bc7Mode, 8> kBc7Modes = {{
    {3, 4, 0, 0, 4, 0, true, false, 3, 0},
    {2, 6, 0, 0, 6, 0, false, true, 3, 0},
    {3, 6, 0, 0, 5, 0, false, false, 2, 0},
    {2, 6, 0, 0, 7, 0, true, false, 2, 0},
    {1, 0, 2, 1, 5, 6, false, false, 2, 3},
    {1, 0, 2, 0, 7, 8, false, false, 2, 2},
    {1, 0, 0, 0, 7, 7, true, false, 4, 0},
    {2, 6, 0, 0, 5, 5, true, false, 2, 0},
}};

// Stretches an n-bit value (4 <= n <= 8) to 8 bits by repeating its top bits below it.
std::uint8_t expand_to_8(unsigned v, unsigned n) {
  // For n = 5, 10110 becomes 10110101, so 0 stays 0 and the largest value becomes 255. Below n = 4
  // the second shift count would go negative.
  return static_cast<std::uint8_t>((v << (8 - n)) | (v >> (2 * n - 8)));
}

std::uint8_t interpolate8(unsigned e0, unsigned e1, unsigned weight) {
  // The 32 rounds to nearest. Between 10 and 200 with weight 21: 43 * 10 + 21 * 200 + 32 = 4662,
  // and 4662 >> 6 = 72.
  return static_cast<std::uint8_t>(((64 - weight) * e0 + weight * e1 + 32) >> 6);
}

}  // namespace

void decode_bc7_block(const std::uint8_t* block, std::uint8_t* out_rgba) {
  // Without a set bit in the first byte there is no mode, and the table has no row for 8 zeros;
  // the block becomes transparent black.
  if (block[0] == 0) {
    std::memset(out_rgba, 0, 64);
    return;
  }
  // The mode is the count of zero bits below the first set bit: 0x40 gives mode 6, and the data
  // starts at bit 7, after the marker bit.
  const unsigned mode_number = static_cast<unsigned>(std::countr_zero(block[0]));
  const Bc7Mode& mode = kBc7Modes[mode_number];
  BlockBits bits(block);
  bits.seek(mode_number + 1);
  const unsigned partition = bits.take(mode.partition_bits);
  const unsigned rotation = bits.take(mode.rotation_bits);
  const unsigned index_selection = bits.take(mode.index_selection_bits);

  // endpoints[subset][end][channel], raw bits first, then widened to 8 bits.
  unsigned endpoints[3][2][4] = {};
  const unsigned subsets = mode.subsets;
  // The channel is the outer loop because the stream holds the reds of all subsets first, then the
  // greens, then the blues.
  for (unsigned c = 0; c < 3; ++c) {
    for (unsigned s = 0; s < subsets; ++s) {
      for (unsigned e = 0; e < 2; ++e) endpoints[s][e][c] = bits.take(mode.color_bits);
    }
  }
  if (mode.alpha_bits != 0) {
    for (unsigned s = 0; s < subsets; ++s) {
      for (unsigned e = 0; e < 2; ++e) endpoints[s][e][3] = bits.take(mode.alpha_bits);
    }
  }
  const unsigned pbit = (mode.endpoint_pbits || mode.shared_pbits) ? 1u : 0u;
  if (pbit != 0) {
    for (unsigned s = 0; s < subsets; ++s) {
      unsigned p[2] = {};
      if (mode.endpoint_pbits) {
        p[0] = bits.take(1);
        p[1] = bits.take(1);
      } else {
        p[0] = p[1] = bits.take(1);
      }
      // The extra bit goes in below the stored ones, so the widths passed to expand_to_8 grow by
      // pbit. Where no alpha is stored, channel 3 gets the bit too, but is set to 255 further
      // down.
      for (unsigned e = 0; e < 2; ++e) {
        for (unsigned c = 0; c < 4; ++c) endpoints[s][e][c] = (endpoints[s][e][c] << 1) | p[e];
      }
    }
  }
  for (unsigned s = 0; s < subsets; ++s) {
    for (unsigned e = 0; e < 2; ++e) {
      for (unsigned c = 0; c < 3; ++c) endpoints[s][e][c] = expand_to_8(endpoints[s][e][c], mode.color_bits + pbit);
      endpoints[s][e][3] = mode.alpha_bits != 0 ? expand_to_8(endpoints[s][e][3], mode.alpha_bits + pbit) : 255u;
    }
  }

  unsigned primary[16];
  for (unsigned i = 0; i < 16; ++i) {
    primary[i] = bits.take(mode.index_bits - (is_anchor(subsets, partition, i) ? 1u : 0u));
  }
  unsigned secondary[16] = {};
  if (mode.secondary_index_bits != 0) {
    // Only pixel 0 is an anchor here, since the two modes with a second index set have a single
    // subset.
    for (unsigned i = 0; i < 16; ++i) secondary[i] = bits.take(mode.secondary_index_bits - (i == 0 ? 1u : 0u));
  }

  // Modes 4 and 5 give colour and alpha their own indices; the selection bit of mode 4 swaps which set is which.
  const unsigned* color_index = primary;
  const unsigned* alpha_index = primary;
  const std::uint8_t* color_weights = weights_for(mode.index_bits);
  const std::uint8_t* alpha_weights = color_weights;
  // Without a second set, colour and alpha go on sharing the primary indices and weights.
  if (mode.secondary_index_bits != 0) {
    alpha_index = secondary;
    alpha_weights = weights_for(mode.secondary_index_bits);
    if (index_selection != 0) {
      // Indices and weights must swap together: in mode 4 one set has 2 bits and the other 3, and
      // a 3-bit index would run past the 4-entry weight table.
      std::swap(color_index, alpha_index);
      std::swap(color_weights, alpha_weights);
    }
  }

  for (unsigned i = 0; i < 16; ++i) {
    const unsigned s = subset_of(subsets, partition, i);
    const unsigned wc = color_weights[color_index[i]];
    const unsigned wa = alpha_weights[alpha_index[i]];
    std::uint8_t px[4];
    for (unsigned c = 0; c < 3; ++c) px[c] = interpolate8(endpoints[s][0][c], endpoints[s][1][c], wc);
    px[3] = interpolate8(endpoints[s][0][3], endpoints[s][1][3], wa);
    // Rotation 1, 2 or 3 exchanges alpha with red, green or blue. It comes after blending, as the
    // stored channels were blended in their exchanged places.
    if (rotation != 0) std::swap(px[3], px[rotation - 1]);
    std::memcpy(out_rgba + 4 * i, px, 4);
  }
}

namespace {

// Endpoint components as the layouts name them: w, x of region 0, y, z of region 1; then the partition.
enum Field : std::uint8_t { RW, GW, BW, RX, GX, BX, RY, GY, BY, RZ, GZ, BZ, PART };

// Consecutive stream bits going into one field, into bit `first` first and ending at bit `last`
// (a few layouts store the top bits of an endpoint in reverse order).
struct Run {
  Field field;
  std::uint8_t first;
  std::uint8_t last;
};

// Note the argument order: the high bit is named first, as in the format's tables, although the
// low bit arrives first.
constexpr Run up(Field f, std::uint8_t hi, std::uint8_t lo) { return {f, lo, hi}; }
constexpr Run one(Field f, std::uint8_t bit) { return {f, bit, bit}; }
// The first stream bit goes to the high position: down(RW, 11, 10) fills bit 11 and then bit 10.
constexpr Run down(Field f, std::uint8_t hi, std::uint8_t lo) { return {f, hi, lo}; }

// Stream order of each mode's fields after its mode bits, as the format's tables list them.
constexpr Run kLayout00[] = {one(GY, 4),   one(BY, 4),   one(BZ, 4),   up(RW, 9, 0), up(GW, 9, 0),
                             up(BW, 9, 0), up(RX, 4, 0), one(GZ, 4),   up(GY, 3, 0), up(GX, 4, 0),
                             one(BZ, 0),   up(GZ, 3, 0), up(BX, 4, 0), one(BZ, 1),   up(BY, 3, 0),
                             up(RY, 4, 0), one(BZ, 2),   up(RZ, 4, 0), one(BZ, 3),   up(PART, 4, 0)};
// The digits in a layout's name are its mode value. The runs cut a field into pieces: here GZ
// arrives as bit 4, bit 5 and, much later, bits 0 to 3.
constexpr Run kLayout01[] = {one(GY, 5),   one(GZ, 4),   one(GZ, 5),   up(RW, 6, 0), one(BZ, 0),   one(BZ, 1),
                             one(BY, 4),   up(GW, 6, 0), one(BY, 5),   one(BZ, 2),   one(GY, 4),   up(BW, 6, 0),
                             one(BZ, 3),   one(BZ, 5),   one(BZ, 4),   up(RX, 5, 0), up(GY, 3, 0), up(GX, 5, 0),
                             up(GZ, 3, 0), up(BX, 5, 0), up(BY, 3, 0), up(RY, 5, 0), up(RZ, 5, 0), up(PART, 4, 0)};
constexpr Run kLayout02[] = {up(RW, 9, 0), up(GW, 9, 0), up(BW, 9, 0), up(RX, 4, 0),  one(RW, 10),
                             up(GY, 3, 0), up(GX, 3, 0), one(GW, 10),  one(BZ, 0),    up(GZ, 3, 0),
                             up(BX, 3, 0), one(BW, 10),  one(BZ, 1),   up(BY, 3, 0),  up(RY, 4, 0),
                             one(BZ, 2),   up(RZ, 4, 0), one(BZ, 3),   up(PART, 4, 0)};
constexpr Run kLayout06[] = {up(RW, 9, 0), up(GW, 9, 0), up(BW, 9, 0),  up(RX, 3, 0), one(RW, 10),  one(GZ, 4),
                             up(GY, 3, 0), up(GX, 4, 0), one(GW, 10),   up(GZ, 3, 0), up(BX, 3, 0), one(BW, 10),
                             one(BZ, 1),   up(BY, 3, 0), up(RY, 3, 0),  one(BZ, 0),   one(BZ, 2),   up(RZ, 3, 0),
                             one(GY, 4),   one(BZ, 3),   up(PART, 4, 0)};
constexpr Run kLayout0A[] = {up(RW, 9, 0), up(GW, 9, 0), up(BW, 9, 0),  up(RX, 3, 0), one(RW, 10),  one(BY, 4),
                             up(GY, 3, 0), up(GX, 3, 0), one(GW, 10),   one(BZ, 0),   up(GZ, 3, 0), up(BX, 4, 0),
                             one(BW, 10),  up(BY, 3, 0), up(RY, 3, 0),  one(BZ, 1),   one(BZ, 2),   up(RZ, 3, 0),
                             one(BZ, 4),   one(BZ, 3),   up(PART, 4, 0)};
constexpr Run kLayout0E[] = {up(RW, 8, 0), one(BY, 4),   up(GW, 8, 0), one(GY, 4),   up(BW, 8, 0),
                             one(BZ, 4),   up(RX, 4, 0), one(GZ, 4),   up(GY, 3, 0), up(GX, 4, 0),
                             one(BZ, 0),   up(GZ, 3, 0), up(BX, 4, 0), one(BZ, 1),   up(BY, 3, 0),
                             up(RY, 4, 0), one(BZ, 2),   up(RZ, 4, 0), one(BZ, 3),   up(PART, 4, 0)};
constexpr Run kLayout12[] = {up(RW, 7, 0), one(GZ, 4),   one(BY, 4),   up(GW, 7, 0), one(BZ, 2),
                             one(GY, 4),   up(BW, 7, 0), one(BZ, 3),   one(BZ, 4),   up(RX, 5, 0),
                             up(GY, 3, 0), up(GX, 4, 0), one(BZ, 0),   up(GZ, 3, 0), up(BX, 4, 0),
                             one(BZ, 1),   up(BY, 3, 0), up(RY, 5, 0), up(RZ, 5, 0), up(PART, 4, 0)};
constexpr Run kLayout16[] = {up(RW, 7, 0), one(BZ, 0),   one(BY, 4),   up(GW, 7, 0),  one(GY, 5),   one(GY, 4),
                             up(BW, 7, 0), one(GZ, 5),   one(BZ, 4),   up(RX, 4, 0),  one(GZ, 4),   up(GY, 3, 0),
                             up(GX, 5, 0), up(GZ, 3, 0), up(BX, 4, 0), one(BZ, 1),    up(BY, 3, 0), up(RY, 4, 0),
                             one(BZ, 2),   up(RZ, 4, 0), one(BZ, 3),   up(PART, 4, 0)};
constexpr Run kLayout1A[] = {up(RW, 7, 0), one(BZ, 1),   one(BY, 4),   up(GW, 7, 0),  one(BY, 5),   one(GY, 4),
                             up(BW, 7, 0), one(BZ, 5),   one(BZ, 4),   up(RX, 4, 0),  one(GZ, 4),   up(GY, 3, 0),
                             up(GX, 4, 0), one(BZ, 0),   up(GZ, 3, 0), up(BX, 5, 0),  up(BY, 3, 0), up(RY, 4, 0),
                             one(BZ, 2),   up(RZ, 4, 0), one(BZ, 3),   up(PART, 4, 0)};
constexpr Run kLayout1E[] = {up(RW, 5, 0), one(GZ, 4),   one(BZ, 0),   one(BZ, 1),   one(BY, 4),   up(GW, 5, 0),
                             one(GY, 5),   one(BY, 5),   one(BZ, 2),   one(GY, 4),   up(BW, 5, 0), one(GZ, 5),
                             one(BZ, 3),   one(BZ, 5),   one(BZ, 4),   up(RX, 5, 0), up(GY, 3, 0), up(GX, 5, 0),
                             up(GZ, 3, 0), up(BX, 5, 0), up(BY, 3, 0), up(RY, 5, 0), up(RZ, 5, 0), up(PART, 4, 0)};
// The layouts from here on have one region, so they name no Y or Z fields and no partition.
constexpr Run kLayout03[] = {up(RW, 9, 0), up(GW, 9, 0), up(BW, 9, 0), up(RX, 9, 0), up(GX, 9, 0), up(BX, 9, 0)};
constexpr Run kLayout07[] = {up(RW, 9, 0), up(GW, 9, 0), up(BW, 9, 0), up(RX, 8, 0), one(RW, 10),
                             up(GX, 8, 0), one(GW, 10),  up(BX, 8, 0), one(BW, 10)};
constexpr Run kLayout0B[] = {up(RW, 9, 0), up(GW, 9, 0),     up(BW, 9, 0), up(RX, 7, 0),    down(RW, 11, 10),
                             up(GX, 7, 0), down(GW, 11, 10), up(BX, 7, 0), down(BW, 11, 10)};
constexpr Run kLayout0F[] = {up(RW, 9, 0), up(GW, 9, 0),     up(BW, 9, 0), up(RX, 3, 0),    down(RW, 15, 10),
                             up(GX, 3, 0), down(GW, 15, 10), up(BX, 3, 0), down(BW, 15, 10)};

// When transformed is set, the ends after the first are stored as offsets of delta_bits per
// channel; otherwise they are full values of endpoint_bits and the decoder ignores delta_bits.
struct Bc6Mode {
  std::uint8_t mode_value;
  std::uint8_t mode_bits;
  std::uint8_t regions;
  bool transformed;
  std::uint8_t endpoint_bits;
  std::array<std::uint8_t, 3> delta_bits;
  std::span<const Run> runs;
};

// The mode values are unique, and the 2-bit ones, 0 and 1, cannot be confused with the 5-bit ones,
// whose low two bits are 2 or 3.
constexpr std::array<Bc6Mode, 14> kBc6Modes = {{
    {0x00, 2, 2, true, 10, {5, 5, 5}, kLayout00},
    {0x01, 2, 2, true, 7, {6, 6, 6}, kLayout01},
    {0x02, 5, 2, true, 11, {5, 4, 4}, kLayout02},
    {0x06, 5, 2, true, 11, {4, 5, 4}, kLayout06},
    {0x0A, 5, 2, true, 11, {4, 4, 5}, kLayout0A},
    {0x0E, 5, 2, true, 9, {5, 5, 5}, kLayout0E},
    {0x12, 5, 2, true, 8, {6, 5, 5}, kLayout12},
    {0x16, 5, 2, true, 8, {5, 6, 5}, kLayout16},
    {0x1A, 5, 2, true, 8, {5, 5, 6}, kLayout1A},
    {0x1E, 5, 2, false, 6, {6, 6, 6}, kLayout1E},
    {0x03, 5, 1, false, 10, {10, 10, 10}, kLayout03},
    {0x07, 5, 1, true, 11, {9, 9, 9}, kLayout07},
    {0x0B, 5, 1, true, 12, {8, 8, 8}, kLayout0B},
    {0x0F, 5, 1, true, 16, {4, 4, 4}, kLayout0F},
}};

// Every layout fills each field's bits exactly once: the base ends at the endpoint precision, the others at
// their offset precision, the partition with 5 bits, and the whole header up to the first index.
constexpr bool layouts_are_complete() {
  for (const Bc6Mode& m : kBc6Modes) {
    std::uint32_t seen[PART + 1] = {};
    unsigned total = m.mode_bits;
    for (const Run& r : m.runs) {
      const int step = r.first <= r.last ? 1 : -1;
      // The end test sits inside the loop so that `last` itself is counted, in either direction.
      for (int b = r.first;; b += step) {
        if ((seen[r.field] >> b) & 1u) return false;
        seen[r.field] |= 1u << b;
        ++total;
        if (b == r.last) break;
      }
    }
    // What remains of the 128 bits is for the indices: 16 * 3 - 2 = 46 with two regions, 16 * 4 -
    // 1 = 63 with one.
    if (total != (m.regions == 2 ? 82u : 65u)) return false;
    for (unsigned c = 0; c < 3; ++c) {
      if (seen[RW + c] != (1u << m.endpoint_bits) - 1) return false;
      // A mask of the expected bits, so a gap or a bit set too high both make the comparison fail.
      // Five offset bits give 0x1F.
      const std::uint32_t others = m.transformed ? (1u << m.delta_bits[c]) - 1 : (1u << m.endpoint_bits) - 1;
      if (seen[RX + c] != others) return false;
      if (seen[RY + c] != (m.regions == 2 ? others : 0u) || seen[RZ + c] != seen[RY + c]) return false;
    }
    if (seen[PART] != (m.regions == 2 ? 0x1Fu : 0u)) return false;
  }
  return true;
}
// A slip in a table stops the build when it repeats or drops a bit; two bits listed in the wrong
// order would pass.
static_assert(layouts_are_complete());

// Moves the top bit of the field to the sign bit and shifts back arithmetically: 30 in 5 bits
// becomes -2. The width must be from 1 to 32.
int sign_extend(int v, unsigned bits) {
  const int shift = 32 - static_cast<int>(bits);
  return static_cast<int>(static_cast<std::uint32_t>(v) << shift) >> shift;
}

// Spreads an endpoint of `bits` bits over the 16-bit range that interpolation works in.
int unquantize(int v, unsigned bits, bool is_signed) {
  if (!is_signed) {
    if (bits >= 15 || v == 0) return v;
    // The largest value is mapped by hand, as the formula would stop short of 0xFFFF. With 10
    // bits, 1023 gives 0xFFFF and 512 gives 32800.
    if (v == (1 << bits) - 1) return 0xFFFF;
    return ((v << 16) + 0x8000) >> bits;
  }
  if (bits >= 16) return v;
  const bool negative = v < 0;
  const int magnitude = negative ? -v : v;
  int out = 0;
  if (magnitude == 0) {
    out = 0;
  } else if (magnitude >= (1 << (bits - 1)) - 1) {
    out = 0x7FFF;
  } else {
    out = ((magnitude << 15) + 0x4000) >> (bits - 1);
  }
  return negative ? -out : out;
}

// The interpolated 16-bit value scaled to the bits of a half float (at most 0x7BFF, the largest finite one).
std::uint16_t to_half_bits(int v, bool is_signed) {
  // The full unsigned input 0xFFFF gives 65535 * 31 >> 6 = 0x7BFF; signed values have half the
  // range and so shift by 5.
  if (!is_signed) return static_cast<std::uint16_t>((v * 31) >> 6);
  // A half float stores sign and magnitude, so the magnitude is scaled first and the sign bit
  // added after.
  if (v < 0) return static_cast<std::uint16_t>(0x8000 | (((-v) * 31) >> 5));
  return static_cast<std::uint16_t>((v * 31) >> 5);
}

std::uint8_t half_to_unorm8(std::uint16_t h) {
  if ((h & 0x8000) != 0) return 0;
  if (h >= 0x3C00) return 255;  // 1.0 and above (no infinity or NaN is produced)
  // The value is significand / 2^shift; times 255, rounded to nearest in integers (it is never halfway).
  const unsigned exponent = h >> 10;
  // Normal numbers have an implied leading 1, subnormal ones do not. 0x3400, which is 0.25, has
  // exponent 13, significand 1024 and shift 12; (1024 * 255 + 2048) >> 12 = 64.
  const unsigned significand = exponent == 0 ? (h & 0x3FFu) : ((h & 0x3FFu) | 0x400u);
  const unsigned shift = exponent == 0 ? 24u : 25u - exponent;
  return static_cast<std::uint8_t>((significand * 255u + (1u << (shift - 1))) >> shift);
}

}  // namespace

void decode_bc6h_block(const std::uint8_t* block, bool is_signed, std::uint8_t* out_rgba) {
  const unsigned low2 = block[0] & 0x03u;
  // The low two bits decide the length of the mode: 0 and 1 are complete, while 2 and 3 need three
  // more bits. A first byte of 0x2E gives mode 0x0E.
  const unsigned mode_value = low2 < 2 ? low2 : (block[0] & 0x1Fu);
  const Bc6Mode* mode = nullptr;
  for (const Bc6Mode& m : kBc6Modes) {
    if (m.mode_value == mode_value) mode = &m;
  }
  // Four 5-bit values, 0x13, 0x17, 0x1B and 0x1F, have no row; such a block becomes opaque black.
  if (mode == nullptr) {
    for (unsigned i = 0; i < 16; ++i) {
      out_rgba[4 * i + 0] = out_rgba[4 * i + 1] = out_rgba[4 * i + 2] = 0;
      out_rgba[4 * i + 3] = 255;
    }
    return;
  }

  BlockBits bits(block);
  bits.seek(mode->mode_bits);
  int fields[13] = {};
  for (const Run& run : mode->runs) {
    if (run.first <= run.last) {
      const unsigned n = run.last - run.first + 1u;
      // Or-ed in, because a field may be assembled from several runs.
      fields[run.field] |= static_cast<int>(bits.take(n) << run.first);
    } else {
      for (int b = run.first; b >= run.last; --b) fields[run.field] |= static_cast<int>(bits.take(1) << b);
    }
  }

  const unsigned eb = mode->endpoint_bits;
  // One region uses ends 0 and 1 only; the other two stay 0 and are not looked at again.
  const unsigned ends = 2u * mode->regions;
  // endpoints[end][channel]: ends 0, 1 belong to region 0, ends 2, 3 to region 1.
  int endpoints[4][3] = {};
  for (unsigned c = 0; c < 3; ++c) {
    endpoints[0][c] = fields[RW + c];
    endpoints[1][c] = fields[RX + c];
    endpoints[2][c] = fields[RY + c];
    endpoints[3][c] = fields[RZ + c];
  }
  if (is_signed) {
    // The loop that follows starts at end 1, so end 0 gets its sign here.
    for (unsigned c = 0; c < 3; ++c) endpoints[0][c] = sign_extend(endpoints[0][c], eb);
  }
  for (unsigned e = 1; e < ends; ++e) {
    for (unsigned c = 0; c < 3; ++c) {
      int v = endpoints[e][c];
      if (mode->transformed) {
        // The other ends are stored as signed offsets from end 0, wrapping at the endpoint precision.
        v = (endpoints[0][c] + sign_extend(v, mode->delta_bits[c])) & ((1 << eb) - 1);
      }
      // Needed again after the offset, because the mask cleared the sign. With 10 bits, 2 plus -5
      // is masked to 1021 and becomes -3 when signed.
      endpoints[e][c] = is_signed ? sign_extend(v, eb) : v;
    }
  }
  for (unsigned e = 0; e < ends; ++e) {
    // Must follow the offsets, which are counted in units of the stored precision.
    for (unsigned c = 0; c < 3; ++c) endpoints[e][c] = unquantize(endpoints[e][c], eb, is_signed);
  }

  // Five bits, so only the first 32 two-subset partitions occur in this format; with one region
  // the field was never filled and is 0.
  const unsigned partition = static_cast<unsigned>(fields[PART]);
  const unsigned index_bits = mode->regions == 2 ? 3u : 4u;
  const std::uint8_t* weights = weights_for(index_bits);
  for (unsigned i = 0; i < 16; ++i) {
    const unsigned region = mode->regions == 2 ? subset_of(2, partition, i) : 0u;
    // The runs used up the header exactly, so the stream now stands at the first index: bit 82
    // with two regions, bit 65 with one.
    const unsigned index = bits.take(index_bits - (is_anchor(mode->regions, partition, i) ? 1u : 0u));
    const int w = weights[index];
    for (unsigned c = 0; c < 3; ++c) {
      const int e0 = endpoints[2 * region][c];
      const int e1 = endpoints[2 * region + 1][c];
      const int v = (e0 * (64 - w) + e1 * w + 32) >> 6;
      // Narrowing to 8 bits cuts the range: negative values become 0 and values from 1.0 upwards
      // become 255.
      out_rgba[4 * i + c] = half_to_unorm8(to_half_bits(v, is_signed));
    }
    out_rgba[4 * i + 3] = 255;
  }
}

}  // namespace dovuzeruro::model_export::bc
