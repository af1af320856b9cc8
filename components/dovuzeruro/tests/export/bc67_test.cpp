#include "export/bc67.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "krev_core/temp_dir.hpp"

extern char** environ;

namespace dovuzeruro::model_export::bc {
namespace {

using Block = std::array<std::uint8_t, 16>;
using Pixel = std::array<int, 4>;
using Pixels = std::array<std::uint8_t, 64>;

// Writes fields into a block from bit 0 upwards, as the block layouts list them.
class BitWriter {
 public:
  BitWriter& put(std::uint32_t value, unsigned bits) {
    for (unsigned i = 0; i < bits; ++i, ++pos_) {
      if ((value >> i) & 1u) block_[pos_ / 8] |= static_cast<std::uint8_t>(1u << (pos_ % 8));
    }
    return *this;
  }
  unsigned pos() const { return pos_; }
  Block block() const { return block_; }

 private:
  Block block_{};
  unsigned pos_ = 0;
};

Pixel pixel(const Pixels& out, int i) { return {out[4 * i], out[4 * i + 1], out[4 * i + 2], out[4 * i + 3]}; }

Pixels bc7(const Block& block) {
  Pixels out{};
  decode_bc7_block(block.data(), out.data());
  return out;
}

Pixels bc6(const Block& block, bool is_signed) {
  Pixels out{};
  decode_bc6h_block(block.data(), is_signed, out.data());
  return out;
}

// Index of pixel i: 0 unless listed; an anchor pixel gets one bit less.
void put_indices(BitWriter& w, unsigned bits, const std::map<int, unsigned>& indices, std::vector<int> anchors) {
  for (int i = 0; i < 16; ++i) {
    const bool anchor = std::find(anchors.begin(), anchors.end(), i) != anchors.end();
    const auto it = indices.find(i);
    w.put(it == indices.end() ? 0u : it->second, anchor ? bits - 1 : bits);
  }
}

struct ExpectedPixel {
  int index;
  Pixel rgba;
};

struct Bc7Case {
  const char* name;
  Block block;
  std::vector<ExpectedPixel> expected;
};

// Every endpoint channel in stream order: all R, then all G, then all B (then A), subset by subset, end by end.
void put_channels(BitWriter& w, const std::vector<std::vector<unsigned>>& ends, unsigned channels, unsigned bits) {
  for (unsigned c = 0; c < channels; ++c) {
    for (const auto& end : ends) w.put(end[c], bits);
  }
}

std::vector<Bc7Case> bc7_cases() {
  std::vector<Bc7Case> cases;
  {
    // Mode 0, partition 13: column 0 is subset 0, column 1 subset 1, columns 2 and 3 subset 2; anchors 0, 5, 15.
    // 4-bit channels plus a p-bit make 5 bits, widened by repeating the top bits: 31 -> 255, 1 -> 8, 30 -> 247,
    // 17 -> 140. Pixel 5 (anchor, index 3 of 3 bits, weight 27): G = (37*247 + 32) >> 6 = 143.
    BitWriter w;
    w.put(1, 1).put(13, 4);
    put_channels(w, {{15, 0, 0}, {0, 0, 0}, {0, 15, 0}, {0, 0, 0}, {0, 0, 8}, {0, 0, 0}}, 3, 4);
    w.put(1, 1).put(0, 1).put(0, 1).put(0, 1).put(1, 1).put(0, 1);
    put_indices(w, 3, {{2, 7}, {5, 3}}, {0, 5, 15});
    cases.push_back({"mode0_three_subsets_pbits",
                     w.block(),
                     {{0, {255, 8, 8, 255}},
                      {1, {0, 247, 0, 255}},
                      {3, {8, 8, 140, 255}},
                      {2, {0, 0, 0, 255}},
                      {5, {0, 143, 0, 255}}}});
  }
  {
    // Mode 1, partition 0 (columns 2 and 3 are subset 1, anchor 15), one shared p-bit per subset.
    // Subset 0 with p 1: 7-bit (127, 1, 65) and (1, 127, 65) widen to (255, 2, 131) and (2, 255, 131).
    // Pixel 1, index 4 (weight 37): R = (27*255 + 37*2 + 32) >> 6 = 109, G = (27*2 + 37*255 + 32) >> 6 = 148.
    // Subset 1 with p 0: end 1 (20, 40, 60) widens to (40, 80, 120); pixel 15 (anchor) index 3, weight 27:
    // (27*40 + 32) >> 6 = 17, (27*80 + 32) >> 6 = 34, (27*120 + 32) >> 6 = 51.
    BitWriter w;
    w.put(2, 2).put(0, 6);
    put_channels(w, {{63, 0, 32}, {0, 63, 32}, {0, 0, 0}, {10, 20, 30}}, 3, 6);
    w.put(1, 1).put(0, 1);
    put_indices(w, 3, {{1, 4}, {2, 7}, {15, 3}}, {0, 15});
    cases.push_back(
        {"mode1_shared_pbits",
         w.block(),
         {{0, {255, 2, 131, 255}}, {1, {109, 148, 131, 255}}, {2, {40, 80, 120, 255}}, {15, {17, 34, 51, 255}}}});
  }
  {
    // Mode 2, partition 8: rows 0-1 subset 0, row 2 subset 1, row 3 subset 2; anchors 0, 8, 15.
    // 5-bit 31 -> 255, 16 -> 132. Pixel 9, index 2 (weight 43): (21*0 + 43*132 + 32) >> 6 = 89, G from 255: 172.
    // Pixel 15 (anchor, one bit) index 1, weight 21: (21*132 + 32) >> 6 = 43, B (43*255 + 21*132 + 32) >> 6 = 215.
    BitWriter w;
    w.put(4, 3).put(8, 6);
    put_channels(w, {{31, 0, 0}, {16, 16, 16}, {0, 31, 0}, {16, 16, 16}, {0, 0, 31}, {16, 16, 16}}, 3, 5);
    put_indices(w, 2, {{9, 2}, {15, 1}}, {0, 8, 15});
    cases.push_back(
        {"mode2_three_subsets",
         w.block(),
         {{0, {255, 0, 0, 255}}, {8, {0, 255, 0, 255}}, {9, {89, 172, 89, 255}}, {15, {43, 43, 215, 255}}}});
  }
  {
    // Mode 3, partition 13: rows 0-1 subset 0, rows 2-3 subset 1, anchor 15; a p-bit per end makes 8 bits.
    // Subset 0: (201, 101, 1) and (0, 0, 254); pixel 3 index 1 (weight 21): (43*201 + 32) >> 6 = 135,
    // (43*101 + 32) >> 6 = 68, (43*1 + 21*254 + 32) >> 6 = 84. Subset 1: 0 and 255; pixel 15 index 1: 84.
    BitWriter w;
    w.put(8, 4).put(13, 6);
    put_channels(w, {{100, 50, 0}, {0, 0, 127}, {0, 0, 0}, {127, 127, 127}}, 3, 7);
    w.put(1, 1).put(0, 1).put(0, 1).put(1, 1);
    put_indices(w, 2, {{3, 1}, {8, 3}, {15, 1}}, {0, 15});
    cases.push_back(
        {"mode3_endpoint_pbits",
         w.block(),
         {{0, {201, 101, 1, 255}}, {3, {135, 68, 84, 255}}, {8, {255, 255, 255, 255}}, {15, {84, 84, 84, 255}}}});
  }
  for (const unsigned selection : {0u, 1u}) {
    // Mode 4: colour ends (255, 0, 0) and (0, 255, 132) from 5 bits, alpha 255 and 0 from 6 bits; 2-bit
    // indices (pixel 0: 0, pixel 1: 3) then 3-bit indices (pixel 0: 3, pixel 1: 7).
    // Selection 0: colour by the 2-bit set, alpha by the 3-bit set: pixel 0 alpha (37*255 + 32) >> 6 = 147.
    // Selection 1 swaps them: pixel 0 colour at weight 27 is (147, 108, 56) with alpha 255; rotation 3 then
    // swaps alpha and blue.
    BitWriter w;
    w.put(16, 5).put(selection == 0 ? 0 : 3, 2).put(selection, 1);
    put_channels(w, {{31, 0, 0}, {0, 31, 16}}, 3, 5);
    w.put(63, 6).put(0, 6);
    put_indices(w, 2, {{1, 3}}, {0});
    put_indices(w, 3, {{0, 3}, {1, 7}}, {0});
    if (selection == 0) {
      cases.push_back({"mode4_color_by_two_bit_indices", w.block(), {{0, {255, 0, 0, 147}}, {1, {0, 255, 132, 0}}}});
    } else {
      cases.push_back(
          {"mode4_index_selection_and_rotation", w.block(), {{0, {147, 108, 255, 56}}, {1, {0, 255, 0, 132}}}});
    }
  }
  {
    // Mode 5, rotation 2 (alpha and green swap): colour (255, 0, 129) and (0, 255, 0) from 7 bits, alpha 200
    // and 100. Pixel 0: alpha index 1 (weight 21) (43*200 + 21*100 + 32) >> 6 = 167. Pixel 5: colour index 2
    // (weight 43) (84, 171, 42), alpha index 3 = 100.
    BitWriter w;
    w.put(32, 6).put(2, 2);
    put_channels(w, {{127, 0, 64}, {0, 127, 0}}, 3, 7);
    w.put(200, 8).put(100, 8);
    put_indices(w, 2, {{5, 2}}, {0});
    put_indices(w, 2, {{0, 1}, {5, 3}}, {0});
    cases.push_back({"mode5_rotation", w.block(), {{0, {255, 167, 129, 0}}, {5, {84, 100, 42, 171}}}});
  }
  {
    // Mode 6: ends (201, 1, 255, 255) and (40, 254, 0, 0) after their p-bits; pixel i has index i (pixel 0: 0).
    // Pixel 8, weight 34: (30*201 + 34*40 + 32) >> 6 = 115, (30*1 + 34*254 + 32) >> 6 = 135,
    // (30*255 + 32) >> 6 = 120.
    BitWriter w;
    w.put(64, 7);
    put_channels(w, {{100, 0, 127, 127}, {20, 127, 0, 0}}, 4, 7);
    w.put(1, 1).put(0, 1);
    std::map<int, unsigned> ramp;
    for (int i = 1; i < 16; ++i) ramp[i] = static_cast<unsigned>(i);
    put_indices(w, 4, ramp, {0});
    cases.push_back(
        {"mode6_ramp", w.block(), {{0, {201, 1, 255, 255}}, {8, {115, 135, 120, 120}}, {15, {40, 254, 0, 0}}}});
  }
  {
    // Mode 7, partition 1 (column 3 is subset 1, anchor 15), 5-bit RGBA plus p-bits, 6 bits widened:
    // 63 -> 255, 1 -> 4, 32 -> 130, 16 -> 65. Pixel 1 index 2 (weight 43): (21*255 + 32) >> 6 = 84,
    // (21*4 + 32) >> 6 = 1. Pixel 3 index 1 (weight 21) between (0, 0, 130, 65) and (4, 4, 4, 4):
    // (43*130 + 21*4 + 32) >> 6 = 89, (43*65 + 21*4 + 32) >> 6 = 45.
    BitWriter w;
    w.put(128, 8).put(1, 6);
    put_channels(w, {{31, 0, 0, 31}, {0, 0, 0, 0}, {0, 0, 16, 8}, {0, 0, 0, 0}}, 4, 5);
    w.put(1, 1).put(0, 1).put(0, 1).put(1, 1);
    put_indices(w, 2, {{1, 2}, {3, 1}, {15, 1}}, {0, 15});
    cases.push_back({"mode7_alpha_two_subsets",
                     w.block(),
                     {{0, {255, 4, 4, 255}}, {1, {84, 1, 1, 84}}, {3, {1, 1, 89, 45}}, {15, {1, 1, 89, 45}}}});
  }
  return cases;
}

TEST(Bc7Block, DecodesHandBuiltBlocksOfEveryMode) {
  for (const Bc7Case& c : bc7_cases()) {
    SCOPED_TRACE(c.name);
    const Pixels out = bc7(c.block);
    for (const ExpectedPixel& e : c.expected) {
      EXPECT_EQ(pixel(out, e.index), e.rgba) << "pixel " << e.index;
    }
  }
}

TEST(Bc7Block, ReservedModeIsTransparentBlack) {
  Block block;
  block.fill(0xFF);
  block[0] = 0;
  const Pixels out = bc7(block);
  EXPECT_EQ(out, Pixels{});
}

// Field values by their names in the layouts; a field not given is 0.
using Bc6Fields = std::map<std::string, std::uint32_t>;

// Writes a BC6H block from a layout written as in the format tables: "rw9:0" puts bits 0 to 9 of rw (bit 0
// first); "rw10:15" puts bits 15 down to 10; "gy4" a single bit; "d" is the partition. The mode bits come first.
Block bc6_block(unsigned mode_bits, std::uint32_t mode, const std::string& layout, const Bc6Fields& f,
                const std::map<int, unsigned>& indices, bool two_regions, int anchor) {
  BitWriter w;
  w.put(mode, mode_bits);
  std::istringstream in(layout);
  std::string token;
  while (in >> token) {
    const std::size_t digits = token.find_first_of("0123456789");
    const std::string name = token.substr(0, digits);
    const std::string range = token.substr(digits);
    int from = 0;
    int to = 0;
    if (const auto colon = range.find(':'); colon == std::string::npos) {
      from = to = std::stoi(range);
    } else {
      to = std::stoi(range.substr(0, colon));
      from = std::stoi(range.substr(colon + 1));
    }
    const auto it = f.find(name);
    const std::uint32_t value = it == f.end() ? 0 : it->second;
    const int step = from <= to ? 1 : -1;
    for (int b = from;; b += step) {
      w.put((value >> b) & 1u, 1);
      if (b == to) break;
    }
  }
  EXPECT_EQ(w.pos(), two_regions ? 82u : 65u) << layout;
  if (two_regions) {
    put_indices(w, 3, indices, {0, anchor});
  } else {
    put_indices(w, 4, indices, {0});
  }
  EXPECT_EQ(w.pos(), 128u);
  return w.block();
}

constexpr const char* kMode1Layout =
    "gy4 by4 bz4 rw9:0 gw9:0 bw9:0 rx4:0 gz4 gy3:0 gx4:0 bz0 gz3:0 bx4:0 bz1 by3:0 ry4:0 bz2 rz4:0 bz3 d4:0";
constexpr const char* kMode10Layout =
    "rw5:0 gz4 bz0 bz1 by4 gw5:0 gy5 by5 bz2 gy4 bw5:0 gz5 bz3 bz5 bz4 rx5:0 gy3:0 gx5:0 gz3:0 bx5:0 by3:0 ry5:0 "
    "rz5:0 d4:0";
constexpr const char* kMode11Layout = "rw9:0 gw9:0 bw9:0 rx9:0 gx9:0 bx9:0";
constexpr const char* kMode14Layout = "rw9:0 gw9:0 bw9:0 rx3:0 rw10:15 gx3:0 gw10:15 bx3:0 bw10:15";

std::uint32_t bits_of(int v, unsigned bits) { return static_cast<std::uint32_t>(v) & ((1u << bits) - 1); }

struct Bc6Case {
  const char* name;
  Block block;
  bool is_signed;
  std::vector<ExpectedPixel> expected;
  bool pillow_reads_it = true;
};

std::vector<Bc6Case> bc6_cases() {
  std::vector<Bc6Case> cases;
  // Unsigned 10-bit endpoints widen to b*64 + 32 (0 and 1023 to 0 and 0xFFFF); the half float is that times
  // 31 >> 6. So 429 -> 27488 -> 0x3402 (0.25049, 64), 462 -> 29600 -> 0x3801 (0.50049, 128), 1023 -> 0x7BFF
  // (255). Pixel 2, index 8 (weight 34): R (30*65535 + 32) >> 6 = 30720 -> 0x3A20 (0.765625, 195);
  // G (30*27488 + 32) >> 6 = 12885 -> 0x1861 (0.0021, 1); B far above 1.0 (255).
  const Bc6Fields one_region{{"rw", 1023}, {"gw", 429}, {"bw", 462}, {"rx", 0}, {"gx", 0}, {"bx", 1023}};
  const Block mode11 = bc6_block(5, 0x03, kMode11Layout, one_region, {{1, 15}, {2, 8}}, false, 0);
  cases.push_back(
      {"mode11_unsigned", mode11, false, {{0, {255, 64, 128, 255}}, {1, {0, 0, 255, 255}}, {2, {195, 1, 255, 255}}}});
  // Signed 10-bit: 511 is the largest value (0x7FFF, 255); 200 -> ((200 << 15) + 0x4000) >> 9 = 12832, times
  // 31 >> 5 is 0x308F (0.14246, 36); -200 is negative (0); 300 -> 19232 -> above 1.0. Pixel 2 (weight 34):
  // R (30*32767 + 32) >> 6 = 15360 -> 0x3A20 (195).
  const Bc6Fields signed_region{{"rw", 511}, {"gw", 200}, {"bw", bits_of(-200, 10)}, {"rx", 0}, {"gx", 0}, {"bx", 300}};
  const Block mode11s = bc6_block(5, 0x03, kMode11Layout, signed_region, {{1, 15}, {2, 8}}, false, 0);
  cases.push_back(
      {"mode11_signed", mode11s, true, {{0, {255, 36, 0, 255}}, {1, {0, 0, 255, 255}}, {2, {195, 0, 0, 255}}}});
  // The same bits unsigned: 511 -> 32736 -> 0x3DF0 (above 1.0), 200 -> 0x1847 (0.00209, 1), 824 -> above 1.0.
  cases.push_back({"mode11_signed_bits_read_unsigned", mode11s, false, {{0, {255, 1, 255, 255}}}});

  // Mode 1 (two regions, 10-bit base, 5-bit offsets), partition 0: columns 2 and 3 are region 1, anchor 15.
  // w = (480, 440, 0); x = w + (-16, 15, 0) = (464, 455, 0); y = w + (15, -16, 1) = (495, 424, 1);
  // z = w + (0, 0, -1) wraps blue to 1023. Halves: 480 -> 0x3A2F (197), 440 -> 0x3557 (85), 464 -> 0x383F
  // (135), 455 -> 0x3728 (114), 495 -> 0x3C00 (255), 424 -> 0x3367 (59), 1 -> 0. Pixel 15 (anchor) index 3,
  // weight 27 from y to z: R (37*31712 + 27*30752 + 32) >> 6 = 31307 -> 0x3B3C (231), G 27600 -> 0x3438 (67),
  // B (37*96 + 27*65535 + 32) >> 6 = 27703 -> 0x346A (70).
  const Bc6Fields two_region{{"rw", 480}, {"gw", 440}, {"bw", 0},  {"rx", bits_of(-16, 5)},
                             {"gx", 15},  {"bx", 0},   {"ry", 15}, {"gy", bits_of(-16, 5)},
                             {"by", 1},   {"rz", 0},   {"gz", 0},  {"bz", bits_of(-1, 5)},
                             {"d", 0}};
  const Block mode1 = bc6_block(2, 0x00, kMode1Layout, two_region, {{1, 7}, {3, 7}, {15, 3}}, true, 15);
  cases.push_back({"mode1_offsets_two_regions",
                   mode1,
                   false,
                   {{0, {197, 85, 0, 255}},
                    {1, {135, 114, 0, 255}},
                    {2, {255, 59, 0, 255}},
                    {3, {197, 85, 255, 255}},
                    {15, {231, 67, 70, 255}}}});

  // The same mode signed: the offsets are added to the sign-extended base, wrapped at 10 bits and sign-extended
  // again. w = (230, 2, -3), x = w + (15, -5, 5) = (245, -3, 2), y = w + (-16, 0, 0) = (214, 2, -3), z = w.
  // Signed 10-bit v widens to v*64 + 32, times 31 >> 5: 230 -> 0x37D3 (0.48901, 125), 245 -> 0x3B75 (238),
  // 214 -> 0x33F3 (63); 2 is nearly 0 and negative ends give 0. Read without the sign, -3 would be 1021 (255).
  const Bc6Fields signed_offsets{{"rw", 230},
                                 {"gw", 2},
                                 {"bw", bits_of(-3, 10)},
                                 {"rx", 15},
                                 {"gx", bits_of(-5, 5)},
                                 {"bx", 5},
                                 {"ry", bits_of(-16, 5)},
                                 {"d", 0}};
  const Block mode1s = bc6_block(2, 0x00, kMode1Layout, signed_offsets, {{1, 7}, {3, 7}}, true, 15);
  cases.push_back({"mode1_signed_offsets",
                   mode1s,
                   true,
                   {{0, {125, 0, 0, 255}}, {1, {238, 0, 0, 255}}, {2, {63, 0, 0, 255}}, {3, {125, 0, 0, 255}}},
                   false});

  // Mode 10 (two regions, four absolute signed 6-bit ends), partition 2: column 0 is region 0, anchor 15.
  // 31 and -32 are the extremes (+-0x7FFF); 14 -> ((14 << 15) + 0x4000) >> 5 = 14848 -> 0x3830 (133);
  // 10 -> 10752 -> 0x28B0 (9); negatives give 0. Pixel 15 index 3 (weight 27) from y to z: G
  // (37*32767 + 27*14848 + 32) >> 6 above 1.0; R and B below 0.
  const Bc6Fields absolute{{"rw", 31}, {"gw", bits_of(-5, 6)},  {"bw", 14}, {"rx", 0},  {"gx", 0},
                           {"bx", 0},  {"ry", bits_of(-32, 6)}, {"gy", 31}, {"by", 10}, {"rz", 14},
                           {"gz", 14}, {"bz", bits_of(-1, 6)},  {"d", 2}};
  const Block mode10 = bc6_block(5, 0x1E, kMode10Layout, absolute, {{4, 7}, {3, 7}, {15, 3}}, true, 15);
  cases.push_back({"mode10_signed_absolute_two_regions",
                   mode10,
                   true,
                   {{0, {255, 0, 133, 255}},
                    {4, {0, 0, 0, 255}},
                    {1, {0, 255, 9, 255}},
                    {3, {133, 133, 0, 255}},
                    {15, {0, 255, 0, 255}}}});

  // Mode 14 (16-bit base, 4-bit offsets) stores bits 10 to 15 of the base in reverse order. rw = 0x6A00 ->
  // 0x3358 (0.22949, 59), gw = 0x7000 -> 0x3640 (0.3906, 100), bw = 0xFFF8 (255); x = w + (7, -8, 7):
  // 0x6A07 -> 0x335B (59), 0x6FF8 -> 0x363C (99), 0xFFFF (255). Read in order, bits 10-15 would give 0x5A00.
  const Bc6Fields wide{{"rw", 0x6A00}, {"gw", 0x7000}, {"bw", 0xFFF8}, {"rx", 7}, {"gx", bits_of(-8, 4)}, {"bx", 7}};
  const Block mode14 = bc6_block(5, 0x0F, kMode14Layout, wide, {{1, 15}}, false, 0);
  cases.push_back({"mode14_reversed_high_bits", mode14, false, {{0, {59, 100, 255, 255}}, {1, {59, 99, 255, 255}}}});
  return cases;
}

TEST(Bc6hBlock, DecodesHandBuiltBlocks) {
  for (const Bc6Case& c : bc6_cases()) {
    SCOPED_TRACE(c.name);
    const Pixels out = bc6(c.block, c.is_signed);
    for (const ExpectedPixel& e : c.expected) {
      EXPECT_EQ(pixel(out, e.index), e.rgba) << "pixel " << e.index;
    }
  }
}

TEST(Bc6hBlock, ReservedModesAreBlack) {
  for (const std::uint8_t mode : {0x13, 0x17, 0x1B, 0x1F}) {
    Block block;
    block.fill(0xFF);
    block[0] = static_cast<std::uint8_t>(0xE0 | mode);
    for (const bool is_signed : {false, true}) {
      const Pixels out = bc6(block, is_signed);
      for (int i = 0; i < 16; ++i) EXPECT_EQ(pixel(out, i), (Pixel{0, 0, 0, 255})) << int{mode};
    }
  }
}

// Pillow decodes BC6H and BC7 from a DDS on its own: the same blocks through it and through us.

constexpr const char* kPython = "/usr/bin/python3";

// Writes the blocks side by side as one DDS of 4*n x 4 pixels with the given DXGI format, decodes it with
// Pillow and gives its RGBA bytes; empty when Pillow is not there.
std::vector<std::uint8_t> pillow_decode(const std::vector<Block>& blocks, unsigned dxgi_format) {
  const krev_core::TempDir dir("qh-bc67");
  if (dir.path().empty()) return {};
  {
    std::ofstream out(dir.path() / "blocks.bin", std::ios::binary);
    for (const Block& b : blocks) out.write(reinterpret_cast<const char*>(b.data()), 16);
  }
  const std::string script = R"(
import struct, sys
try:
    from PIL import Image
except ImportError:
    sys.exit(3)
folder, fmt = sys.argv[1], int(sys.argv[2])
data = open(folder + '/blocks.bin', 'rb').read()
n = len(data) // 16
width, height = 4 * n, 4
# Blocks are stored row of blocks by row of blocks; one row here.
header = struct.pack('<4sIIIIIII44s', b'DDS ', 124, 0x1007 | 0x80000, height, width, len(data), 0, 1, b'\0' * 44)
pixel_format = struct.pack('<II4sIIIII', 32, 4, b'DX10', 0, 0, 0, 0, 0)
caps = struct.pack('<IIIII', 0x1000, 0, 0, 0, 0)
dx10 = struct.pack('<IIIII', fmt, 3, 0, 1, 0)
open(folder + '/blocks.dds', 'wb').write(header + pixel_format + caps + dx10 + data)
image = Image.open(folder + '/blocks.dds').convert('RGBA')
open(folder + '/pixels.bin', 'wb').write(image.tobytes())
)";
  std::string arg0 = kPython, arg1 = "-c", arg2 = script, arg3 = dir.path().string(),
              arg4 = std::to_string(dxgi_format);
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), arg3.data(), arg4.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, kPython, nullptr, nullptr, argv, environ) != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  std::ifstream in(dir.path() / "pixels.bin", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Comparison {
  int mismatched_blocks = 0;
  std::string first_mismatch;
  int mid_range_values = 0;  // compared channel values strictly between 0 and 255
};

// Compares our decode of every block with Pillow's pixels of the strip. Pillow turns BC6H halves into bytes
// by truncating where we round, so `rounding_slack` lets ours be one above its value.
template <typename Decode>
Comparison compare_with_pillow(const std::vector<Block>& blocks, const std::vector<std::uint8_t>& strip, Decode decode,
                               bool rounding_slack) {
  Comparison result;
  const std::size_t row = 16 * blocks.size();
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const Pixels ours = decode(blocks[k]);
    bool same = true;
    for (int y = 0; y < 4 && same; ++y) {
      for (int x = 0; x < 4 && same; ++x) {
        for (int c = 0; c < 4; ++c) {
          const int mine = ours[4 * (4 * y + x) + c];
          const int theirs = strip[y * row + 4 * (4 * k + x) + c];
          if (mine > 0 && mine < 255) ++result.mid_range_values;
          if (mine != theirs && !(rounding_slack && mine == theirs + 1)) same = false;
        }
      }
    }
    if (!same) {
      if (result.mismatched_blocks == 0) {
        std::ostringstream text;
        text << "block " << k << " bytes";
        for (const std::uint8_t b : blocks[k]) text << ' ' << int{b};
        result.first_mismatch = text.str();
      }
      ++result.mismatched_blocks;
    }
  }
  return result;
}

std::vector<Block> random_blocks(std::mt19937& rng, int count, const std::function<void(Block&)>& set_mode) {
  std::vector<Block> blocks;
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < count; ++i) {
    Block b;
    for (auto& v : b) v = static_cast<std::uint8_t>(byte(rng));
    set_mode(b);
    blocks.push_back(b);
  }
  return blocks;
}

TEST(Bc7Block, MatchesPillowOnRandomBlocksOfEveryMode) {
  std::mt19937 rng(7);
  std::vector<Block> blocks;
  for (const Bc7Case& c : bc7_cases()) blocks.push_back(c.block);
  for (unsigned mode = 0; mode < 8; ++mode) {
    const auto more = random_blocks(rng, 400, [mode](Block& b) {
      // Mode m is a 1 at bit m after m zero bits.
      b[0] = static_cast<std::uint8_t>((b[0] & ~((2u << mode) - 1)) | (1u << mode));
    });
    blocks.insert(blocks.end(), more.begin(), more.end());
  }
  const auto strip = pillow_decode(blocks, 98);
  if (strip.empty()) GTEST_SKIP() << "Pillow is not installed for " << kPython;
  ASSERT_EQ(strip.size(), blocks.size() * 64);
  const Comparison result = compare_with_pillow(blocks, strip, bc7, false);
  EXPECT_EQ(result.mismatched_blocks, 0) << result.first_mismatch;
}

// Pillow 9.4 reads the ends that the signed modes store as offsets without their sign (a block whose red ends
// are all negative comes out red where it is interpolated), so signed blocks are compared only in the modes
// that store absolute ends and in the 16-bit mode, where no sign is lost; the hand-built blocks cover the rest.
TEST(Bc6hBlock, MatchesPillowOnRandomBlocks) {
  const std::vector<std::uint8_t> all_modes = {0x00, 0x01, 0x02, 0x06, 0x0A, 0x0E, 0x12,
                                               0x16, 0x1A, 0x1E, 0x03, 0x07, 0x0B, 0x0F};
  const std::vector<std::uint8_t> signed_modes = {0x1E, 0x03, 0x0F};
  for (const bool is_signed : {false, true}) {
    SCOPED_TRACE(is_signed ? "signed" : "unsigned");
    std::mt19937 rng(is_signed ? 17 : 16);
    std::vector<Block> blocks;
    for (const Bc6Case& c : bc6_cases()) {
      if (c.is_signed == is_signed && c.pillow_reads_it) blocks.push_back(c.block);
    }
    for (const std::uint8_t mode : is_signed ? signed_modes : all_modes) {
      const auto more = random_blocks(rng, 300, [mode](Block& b) {
        const unsigned mask = mode < 2 ? 0x03u : 0x1Fu;
        b[0] = static_cast<std::uint8_t>((b[0] & ~mask) | mode);
      });
      blocks.insert(blocks.end(), more.begin(), more.end());
    }
    const auto strip = pillow_decode(blocks, is_signed ? 96 : 95);
    if (strip.empty()) GTEST_SKIP() << "Pillow is not installed for " << kPython;
    ASSERT_EQ(strip.size(), blocks.size() * 64);
    const Comparison result = compare_with_pillow(
        blocks, strip, [is_signed](const Block& b) { return bc6(b, is_signed); }, true);
    EXPECT_EQ(result.mismatched_blocks, 0) << result.first_mismatch;
    // Random ends mostly land far outside [0, 1]; enough of them must not, or the slack hides nothing.
    EXPECT_GT(result.mid_range_values, is_signed ? 3000 : 20000);
  }
}

}  // namespace
}  // namespace dovuzeruro::model_export::bc
