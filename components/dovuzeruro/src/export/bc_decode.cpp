/*
 * Turns a single 4x4 block into 16 RGBA8 pixels by building a small palette from the block's
 * endpoints and looking up each pixel's packed index in it. decode_colour writes all four channels
 * and decode_channel just one; the exported decoders combine them. Where a block has both colour
 * and alpha, colour must be decoded first, because it sets alpha too and would overwrite the real
 * values. No state is kept between calls, and the output must have room for 64 bytes.
 */
#include "export/bc_decode.hpp"

#include <cstring>

namespace dovuzeruro::model_export::bc {
namespace {

// Builds the value with p[0] as the lowest byte, whatever the byte order of the host or the
// alignment of p.
std::uint64_t load_u64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Writes red, green, blue and alpha of all 16 pixels from the colour half of a block; BC2 and BC3
// always use four colours.
void decode_colour(const std::uint8_t* block, bool allow_three, std::uint8_t* out) {
  const unsigned c0 = block[0] | block[1] << 8;
  const unsigned c1 = block[2] | block[3] << 8;
  std::uint8_t codes[16];
  // Red 31 gives 248 | 7 = 255 and red 16 gives 128 | 4 = 132; a plain shift would stop at 248.
  const auto expand = [](unsigned c, std::uint8_t* rgb) {
    const unsigned r = c >> 11 & 31, g = c >> 5 & 63, b = c & 31;
    rgb[0] = static_cast<std::uint8_t>(r << 3 | r >> 2);
    rgb[1] = static_cast<std::uint8_t>(g << 2 | g >> 4);
    rgb[2] = static_cast<std::uint8_t>(b << 3 | b >> 2);
    rgb[3] = 255;
  };
  expand(c0, codes);
  expand(c1, codes + 4);
  // The order of the packed 16-bit values selects the mode, so c0 and c1 are compared as stored,
  // not as expanded.
  if (allow_three && c0 <= c1) {
    for (int i = 0; i < 3; ++i) {
      codes[8 + i] = static_cast<std::uint8_t>((codes[i] + codes[4 + i]) / 2);
      codes[12 + i] = 0;
    }
    codes[11] = 255;
    codes[15] = 0;
  } else {
    for (int i = 0; i < 3; ++i) {
      codes[8 + i] = static_cast<std::uint8_t>((2 * codes[i] + codes[4 + i]) / 3);
      codes[12 + i] = static_cast<std::uint8_t>((codes[i] + 2 * codes[4 + i]) / 3);
    }
    codes[11] = 255;
    codes[15] = 255;
  }
  // The last byte is widened to unsigned first, since shifting it as an int could reach the sign
  // bit.
  const std::uint32_t indices = block[4] | block[5] << 8 | block[6] << 16 | std::uint32_t{block[7]} << 24;
  for (int i = 0; i < 16; ++i) std::memcpy(out + 4 * i, codes + 4 * (indices >> 2 * i & 3), 4);
}

// The eight values of an interpolated channel block (BC3 alpha, BC4, BC5), unsigned.
void channel_codes(std::uint8_t a0, std::uint8_t a1, std::uint8_t* codes) {
  codes[0] = a0;
  codes[1] = a1;
  if (a0 <= a1) {
    // With a0 = 10 and a1 = 60 the four steps are 20, 30, 40 and 50.
    for (int i = 1; i < 5; ++i) codes[1 + i] = static_cast<std::uint8_t>(((5 - i) * a0 + i * a1) / 5);
    codes[6] = 0;
    codes[7] = 255;
  } else {
    for (int i = 1; i < 7; ++i) codes[1 + i] = static_cast<std::uint8_t>(((7 - i) * a0 + i * a1) / 7);
  }
}

// Signed values from -127 to 127 (-128 reads as -127), interpolated in that range and then mapped
// onto bytes as (v + 1) / 2 of the unit range: -127 gives 0, 0 gives 128, 127 gives 255.
void signed_channel_codes(std::uint8_t b0, std::uint8_t b1, std::uint8_t* codes) {
  const auto clamp = [](std::uint8_t b) {
    const int v = static_cast<std::int8_t>(b);
    return v < -127 ? -127 : v;
  };
  const int a0 = clamp(b0), a1 = clamp(b1);
  int values[8] = {a0, a1};
  if (a0 <= a1) {
    for (int i = 1; i < 5; ++i) values[1 + i] = ((5 - i) * a0 + i * a1) / 5;
    values[6] = -127;
    values[7] = 127;
  } else {
    for (int i = 1; i < 7; ++i) values[1 + i] = ((7 - i) * a0 + i * a1) / 7;
  }
  // Adding 254, half the divisor, rounds to nearest: 64 gives (191 * 510 + 254) / 508 = 192.
  for (int i = 0; i < 8; ++i) codes[i] = static_cast<std::uint8_t>(((values[i] + 127) * 510 + 254) / 508);
}

// One interpolated channel block into channel `channel` of the 16 pixels.
void decode_channel(const std::uint8_t* block, bool is_signed, std::uint8_t* out, int channel) {
  std::uint8_t codes[8];
  if (is_signed) {
    signed_channel_codes(block[0], block[1], codes);
  } else {
    channel_codes(block[0], block[1], codes);
  }
  // Shifting out the two endpoint bytes leaves 48 bits, three per pixel; pixel 5 reads bits 15 to
  // 17.
  const std::uint64_t indices = load_u64(block) >> 16;
  for (int i = 0; i < 16; ++i) out[4 * i + channel] = codes[indices >> 3 * i & 7];
}

}  // namespace

void decode_bc1_block(const std::uint8_t* block, std::uint8_t* out_rgba) { decode_colour(block, true, out_rgba); }

void decode_bc2_block(const std::uint8_t* block, std::uint8_t* out_rgba) {
  decode_colour(block + 8, false, out_rgba);
  const std::uint64_t alpha = load_u64(block);
  // Times 17 stretches 4 bits to 8: 8 gives 136 and 15 gives 255.
  for (int i = 0; i < 16; ++i) out_rgba[4 * i + 3] = static_cast<std::uint8_t>((alpha >> 4 * i & 15) * 17);
}

void decode_bc3_block(const std::uint8_t* block, std::uint8_t* out_rgba) {
  decode_colour(block + 8, false, out_rgba);
  decode_channel(block, false, out_rgba, 3);
}

void decode_bc4_block(const std::uint8_t* block, bool is_signed, std::uint8_t* out_rgba) {
  for (int i = 0; i < 16; ++i) {
    out_rgba[4 * i + 1] = 0;
    out_rgba[4 * i + 2] = 0;
    out_rgba[4 * i + 3] = 255;
  }
  decode_channel(block, is_signed, out_rgba, 0);
}

void decode_bc5_block(const std::uint8_t* block, bool is_signed, std::uint8_t* out_rgba) {
  for (int i = 0; i < 16; ++i) {
    out_rgba[4 * i + 2] = 0;
    out_rgba[4 * i + 3] = 255;
  }
  decode_channel(block, is_signed, out_rgba, 0);
  decode_channel(block + 8, is_signed, out_rgba, 1);
}

}  // namespace dovuzeruro::model_export::bc
