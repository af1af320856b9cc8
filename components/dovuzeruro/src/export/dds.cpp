/*
 * Turns one mip level of a DDS file into 8-bit RGBA pixels. parse_header copies the raw header
 * fields, and decode_level then resolves them to one pixel format, works out where the level lies
 * in each layer's mip chain, and checks that range against the file before reading pixels. Block
 * formats go through a decoder picked once per call and may run on several threads, while other
 * formats are copied or converted row by row. Depth slices and layers come out stacked vertically
 * in a single image. Sizes are computed with saturating 64-bit arithmetic, so absurd header values
 * end up as a failed length check instead of a wrapped offset.
 */
#include "export/dds.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "data/le.hpp"
#include "dovuzeruro/models/vertex_format.hpp"
#include "export/bc67.hpp"
#include "export/bc_decode.hpp"
#include "export/parallel_jobs.hpp"

namespace dovuzeruro::model_export::dds {
namespace {

namespace le = data::le;
using models::half_to_float;

constexpr std::uint32_t kMagic = 0x20534444;  // "DDS "
constexpr std::size_t kHeaderEnd = 128;       // magic and the 124-byte header
// Pixel data starts here, at byte 148, when the extended header is present, and at 128 otherwise.
constexpr std::size_t kDx10End = kHeaderEnd + 20;

constexpr std::uint32_t kFlagMipMapCount = 0x20000;
constexpr std::uint32_t kFlagDepth = 0x800000;
constexpr std::uint32_t kCaps2Cube = 0x200;
constexpr std::uint32_t kCaps2Volume = 0x200000;
constexpr std::uint32_t kPfAlphaPixels = 0x1;
constexpr std::uint32_t kPfAlpha = 0x2;
constexpr std::uint32_t kPfFourCc = 0x4;
constexpr std::uint32_t kPfRgb = 0x40;
constexpr std::uint32_t kPfLuminance = 0x20000;
constexpr std::uint32_t kDimensionTexture3d = 4;
constexpr std::uint32_t kMiscTextureCube = 4;

// Packs the characters with the first in the lowest byte, so the result compares directly with a
// little-endian read of the file. "DXT1" gives 0x31545844. The casts through uint8_t keep a
// negative char from spreading its sign bits into the other bytes.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
         std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// The order matters: is_block tests f <= Bc7, so the block-compressed formats must stay together
// at the front and a new one must go before Bc7 or move that bound.
enum class Format : std::uint8_t {
  Bc1,
  Bc2,
  Bc3,
  Bc4U,
  Bc4S,
  Bc5U,
  Bc5S,
  Bc6hU,
  Bc6hS,
  Bc7,
  Rgba8,
  Bgra8,
  Bgrx8,
  Rgba16F,
  Rgba16,
  Rgba32F,
  Rg16F,
  Rg16,
  Rg32F,
  R16F,
  R16,
  R32F,
  Rg8,
  R8,
  A8,
  Masked,  // any other layout given by bit masks
};

// A pixel layout given by bit masks, with the channels' shifts and their largest values.
struct MaskLayout {
  // Size of the whole pixel, not of the masked part. It has to be a multiple of 8, because
  // convert_row steps by bits / 8 bytes.
  std::uint32_t bits = 0;
  std::array<std::uint32_t, 4> mask{};  // red, green, blue, alpha; 0 gives 0 (alpha 255)
  bool luminance = false;               // red's value goes to red, green and blue
};

struct PixelFormat {
  Format format = Format::Masked;
  MaskLayout layout;
};

bool is_block(Format f) { return f <= Format::Bc7; }

// Meaningful for block formats only; a pixel format would also get 16.
std::uint32_t block_bytes(Format f) { return f == Format::Bc1 || f == Format::Bc4U || f == Format::Bc4S ? 8 : 16; }

// Block formats have no per-pixel size here and give 0, so callers must branch on is_block before
// using the result.
std::uint32_t pixel_bits(const PixelFormat& pf) {
  switch (pf.format) {
    case Format::Rgba8:
    case Format::Bgra8:
    case Format::Bgrx8:
    case Format::Rg16F:
    case Format::Rg16:
    case Format::R32F: return 32;
    case Format::Rgba16F:
    case Format::Rgba16:
    case Format::Rg32F: return 64;
    case Format::Rgba32F: return 128;
    case Format::R16F:
    case Format::R16:
    case Format::Rg8: return 16;
    case Format::R8:
    case Format::A8: return 8;
    case Format::Masked: return pf.layout.bits;
    default: return 0;
  }
}

PixelFormat plain(Format f) { return {f, {}}; }

PixelFormat masked(std::uint32_t bits, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return {Format::Masked, {bits, {r, g, b, a}, false}};
}

// Typeless, linear and sRGB variants of a layout share a case, so sRGB values keep their stored
// bytes and no gamma conversion takes place. The packed layouts go through masks, and a code
// without a case is an error that names the number.
std::expected<PixelFormat, std::string> dxgi_format(std::uint32_t code) {
  switch (code) {
    case 2: return plain(Format::Rgba32F);
    case 10: return plain(Format::Rgba16F);
    case 11: return plain(Format::Rgba16);
    case 16: return plain(Format::Rg32F);
    // Ten bits each of red, green and blue from the lowest bit up, then two bits of alpha. Two-bit
    // alpha spreads over the byte range when converted: 1 becomes (1 * 255 + 1) / 3 = 85.
    case 24: return masked(32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000);
    case 27:
    case 28:
    case 29: return plain(Format::Rgba8);
    case 34: return plain(Format::Rg16F);
    case 33:
    case 35: return plain(Format::Rg16);
    case 41: return plain(Format::R32F);
    case 48:
    case 49: return plain(Format::Rg8);
    case 54: return plain(Format::R16F);
    case 53:
    case 56: return plain(Format::R16);
    case 60:
    case 61: return plain(Format::R8);
    case 65: return plain(Format::A8);
    case 70:
    case 71:
    case 72: return plain(Format::Bc1);
    case 73:
    case 74:
    case 75: return plain(Format::Bc2);
    case 76:
    case 77:
    case 78: return plain(Format::Bc3);
    case 79:
    case 80: return plain(Format::Bc4U);
    case 81: return plain(Format::Bc4S);
    case 82:
    case 83: return plain(Format::Bc5U);
    case 84: return plain(Format::Bc5S);
    case 85: return masked(16, 0xF800, 0x07E0, 0x001F, 0);
    case 86: return masked(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
    case 87:
    case 90:
    case 91: return plain(Format::Bgra8);
    case 88:
    case 92:
    case 93: return plain(Format::Bgrx8);
    case 94:
    case 95: return plain(Format::Bc6hU);
    case 96: return plain(Format::Bc6hS);
    case 97:
    case 98:
    case 99: return plain(Format::Bc7);
    case 115: return masked(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
    default: return std::unexpected(fmt::format("unsupported format: DXGI format {}", code));
  }
}

std::string fourcc_text(std::uint32_t code) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(code >> 8 * i & 0xFF);
    // Unprintable bytes become '?', so a numeric or damaged code still gives a four-character,
    // readable error message.
    text += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return text;
}

std::expected<PixelFormat, std::string> pixel_format(const Header& h) {
  // The extended header must be tried first: its files also set the FourCC flag, and "DX10" itself
  // has no case in the switch below.
  if (h.has_dx10) return dxgi_format(h.dxgi_format);
  if (h.pf_flags & kPfFourCc) {
    switch (h.fourcc) {
      case fourcc("DXT1"): return plain(Format::Bc1);
      // DXT2 and DXT4 differ from DXT3 and DXT5 only in declaring premultiplied colour. That fact
      // is dropped here, so the colours are not divided by alpha later.
      case fourcc("DXT2"):
      case fourcc("DXT3"): return plain(Format::Bc2);
      case fourcc("DXT4"):
      case fourcc("DXT5"): return plain(Format::Bc3);
      case fourcc("ATI1"):
      case fourcc("BC4U"): return plain(Format::Bc4U);
      case fourcc("BC4S"): return plain(Format::Bc4S);
      case fourcc("ATI2"):
      case fourcc("BC5U"): return plain(Format::Bc5U);
      case fourcc("BC5S"): return plain(Format::Bc5S);
      // The numeric codes of the older API's float and 16-bit formats.
      case 36: return plain(Format::Rgba16);
      case 111: return plain(Format::R16F);
      case 112: return plain(Format::Rg16F);
      case 113: return plain(Format::Rgba16F);
      case 114: return plain(Format::R32F);
      case 115: return plain(Format::Rg32F);
      case 116: return plain(Format::Rgba32F);
      default: return std::unexpected(fmt::format("unsupported format: FourCC \"{}\"", fourcc_text(h.fourcc)));
    }
  }
  const bool has_alpha = (h.pf_flags & (kPfAlphaPixels | kPfAlpha)) != 0;
  // The alpha mask counts only when a flag announces alpha. Otherwise it is treated as 0, which
  // makes convert_row write an opaque 255 whatever the field holds.
  const std::uint32_t a = has_alpha ? h.a_mask : 0;
  if (h.pf_flags & (kPfRgb | kPfLuminance | kPfAlpha)) {
    // Only whole-byte pixels are accepted, since the masked path in convert_row gathers each pixel
    // from bit_count / 8 bytes.
    if (h.bit_count != 8 && h.bit_count != 16 && h.bit_count != 24 && h.bit_count != 32) {
      return std::unexpected(fmt::format("unsupported format: {} bits per pixel", h.bit_count));
    }
    // Luminance is tested before RGB, so it wins if both flags are set, and the green and blue
    // masks are ignored.
    if (h.pf_flags & kPfLuminance) return PixelFormat{Format::Masked, {h.bit_count, {h.r_mask, 0, 0, a}, true}};
    // Alpha-only pixels: with empty colour masks the result is black with the stored alpha.
    if ((h.pf_flags & kPfRgb) == 0) return masked(h.bit_count, 0, 0, 0, a);
    // The usual 32-bit layouts get the faster copy or swap paths. Red in the low byte without
    // alpha deliberately does not match Rgba8, because a plain copy would keep the unused fourth
    // byte as alpha; it stays masked and becomes opaque.
    if (h.bit_count == 32 && h.g_mask == 0xFF00) {
      if (h.r_mask == 0xFF && h.b_mask == 0xFF0000 && (a == 0xFF000000)) return plain(Format::Rgba8);
      if (h.r_mask == 0xFF0000 && h.b_mask == 0xFF) {
        if (a == 0xFF000000) return plain(Format::Bgra8);
        if (a == 0) return plain(Format::Bgrx8);
      }
    }
    return masked(h.bit_count, h.r_mask, h.g_mask, h.b_mask, a);
  }
  return std::unexpected(fmt::format("unsupported format: pixel format flags 0x{:X}", h.pf_flags));
}

// Bytes of one depth slice of a level of w × h pixels.
std::uint64_t slice_bytes(const PixelFormat& pf, std::uint32_t w, std::uint32_t h) {
  if (is_block(pf.format)) {
    // Partial blocks at the edges are stored whole, so sizes round up. A 10 × 6 BC1 level takes 3
    // × 2 blocks of 8 bytes, 48 in all. Widening to 64 bits before adding 3 keeps a width near
    // 2^32 from wrapping to a tiny count.
    const std::uint64_t bw = std::max<std::uint64_t>(1, (std::uint64_t{w} + 3) / 4);
    const std::uint64_t bh = std::max<std::uint64_t>(1, (std::uint64_t{h} + 3) / 4);
    return le::mul_sat(le::mul_sat(bw, bh), block_bytes(pf.format));
  }
  // Rows are taken as tightly packed, with no alignment between them: 3 pixels of 24 bits take 9
  // bytes. decode_level steps through the rows with the same formula, so the two must change
  // together.
  const std::uint64_t row = (std::uint64_t{w} * pixel_bits(pf) + 7) / 8;
  return le::mul_sat(row, h);
}

struct LevelSize {
  std::uint32_t width, height, depth;
};

LevelSize level_size(const Header& h, std::uint32_t level) {
  // Shifting a 32-bit value by 32 or more is undefined, hence the test on level. Each side stops
  // at 1: a 256 × 64 image is 2 × 1 at level 7. Zero sizes in the header count as 1, so later code
  // can rely on every dimension being at least 1.
  const auto shrink = [level](std::uint32_t v) { return std::max<std::uint32_t>(1, level >= 32 ? 0 : v >> level); };
  return {shrink(std::max<std::uint32_t>(1, h.width)), shrink(std::max<std::uint32_t>(1, h.height)),
          shrink(h.volume_depth())};
}

std::uint64_t level_bytes(const Header& h, const PixelFormat& pf, std::uint32_t level) {
  const LevelSize s = level_size(h, level);
  return le::mul_sat(slice_bytes(pf, s.width, s.height), s.depth);
}

// Bytes before `level` within one layer's chain; from level 32 on every level is one pixel (or block).
std::uint64_t bytes_before(const Header& h, const PixelFormat& pf, std::uint32_t level) {
  std::uint64_t total = 0;
  // The mip count comes from the file and may be in the billions, so the loop is capped and the
  // constant tail is multiplied. For level 40 it adds levels 0 to 32 one by one, then 7 times the
  // size of level 33.
  const std::uint32_t walked = std::min<std::uint32_t>(level, 33);
  for (std::uint32_t i = 0; i < walked; ++i) total = le::add_sat(total, level_bytes(h, pf, i));
  if (level > walked) total = le::add_sat(total, le::mul_sat(level - walked, level_bytes(h, pf, 33)));
  return total;
}

// The nearest byte of a unit value, in double so that a float just below a half rounds down.
std::uint8_t unit_to_byte(float f) {
  if (!(f > 0.0f)) return 0;  // also NaN
  // Values above 1, infinity included, are clipped, which also keeps the cast below within range,
  // as converting an out-of-range float to an integer is undefined. In between, 0.5 gives 127.5 +
  // 0.5 = 128.
  if (f >= 1.0f) return 255;
  return static_cast<std::uint8_t>(static_cast<double>(f) * 255.0 + 0.5);
}

// Adding half the divisor rounds to nearest: 32767 gives 127 and 32768 gives 128. For 16-bit input
// the product stays far below 2^32.
std::uint8_t unorm16_to_byte(std::uint32_t v) { return static_cast<std::uint8_t>((v * 255 + 32767) / 65535); }

// Converts one row of `w` pixels of a non-block format.
void convert_row(const PixelFormat& pf, const std::uint8_t* src, std::uint32_t w, std::uint8_t* out) {
  const std::span<const std::uint8_t> s(src, (std::size_t{w} * pixel_bits(pf) + 7) / 8);
  switch (pf.format) {
    case Format::Rgba8: std::memcpy(out, src, std::size_t{w} * 4); return;
    case Format::Bgra8:
    case Format::Bgrx8: {
      const bool opaque = pf.format == Format::Bgrx8;
      for (std::uint32_t x = 0; x < w; ++x) {
        // Going through memcpy allows unaligned rows. On a little-endian machine the bytes 10 20
        // 30 40 load as 0x40302010, become 0x40102030 and are stored as 30 20 10 40.
        std::uint32_t v;
        std::memcpy(&v, src + 4 * std::size_t{x}, 4);
        // BGRA in memory to RGBA: swap the bytes 0 and 2.
        v = (v & 0xFF00FF00u) | (v >> 16 & 0xFF) | (v & 0xFF) << 16;
        // The fourth byte of this format carries no alpha, so its content is replaced with 255.
        if (opaque) v |= 0xFF000000u;
        std::memcpy(out + 4 * std::size_t{x}, &v, 4);
      }
      return;
    }
    default: break;
  }
  for (std::uint32_t x = 0; x < w; ++x) {
    std::uint8_t* o = out + 4 * std::size_t{x};
    // Channels a format lacks keep these defaults: R8 comes out as shades of red rather than grey,
    // and A8 as black with varying alpha.
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    switch (pf.format) {
      case Format::Rgba16F:
        r = unit_to_byte(half_to_float(le::u16(s, 8 * x)));
        g = unit_to_byte(half_to_float(le::u16(s, 8 * x + 2)));
        b = unit_to_byte(half_to_float(le::u16(s, 8 * x + 4)));
        a = unit_to_byte(half_to_float(le::u16(s, 8 * x + 6)));
        break;
      case Format::Rgba16:
        r = unorm16_to_byte(le::u16(s, 8 * x));
        g = unorm16_to_byte(le::u16(s, 8 * x + 2));
        b = unorm16_to_byte(le::u16(s, 8 * x + 4));
        a = unorm16_to_byte(le::u16(s, 8 * x + 6));
        break;
      case Format::Rgba32F:
        r = unit_to_byte(le::f32(s, 16 * x));
        g = unit_to_byte(le::f32(s, 16 * x + 4));
        b = unit_to_byte(le::f32(s, 16 * x + 8));
        a = unit_to_byte(le::f32(s, 16 * x + 12));
        break;
      case Format::Rg16F:
        r = unit_to_byte(half_to_float(le::u16(s, 4 * x)));
        g = unit_to_byte(half_to_float(le::u16(s, 4 * x + 2)));
        break;
      case Format::Rg16:
        r = unorm16_to_byte(le::u16(s, 4 * x));
        g = unorm16_to_byte(le::u16(s, 4 * x + 2));
        break;
      case Format::Rg32F:
        r = unit_to_byte(le::f32(s, 8 * x));
        g = unit_to_byte(le::f32(s, 8 * x + 4));
        break;
      case Format::R16F: r = unit_to_byte(half_to_float(le::u16(s, 2 * x))); break;
      case Format::R16: r = unorm16_to_byte(le::u16(s, 2 * x)); break;
      case Format::R32F: r = unit_to_byte(le::f32(s, 4 * x)); break;
      case Format::Rg8:
        r = src[2 * x];
        g = src[2 * x + 1];
        break;
      case Format::R8: r = src[x]; break;
      case Format::A8: a = src[x]; break;
      default: {  // Masked
        const std::uint32_t bytes = pf.layout.bits / 8;
        std::uint32_t v = 0;
        // Assembles the pixel from its bytes, lowest first, which also covers 24-bit pixels that
        // no integer type could load directly.
        for (std::uint32_t i = 0; i < bytes; ++i) v |= std::uint32_t{src[bytes * x + i]} << 8 * i;
        std::uint8_t c[4] = {0, 0, 0, 255};
        for (int i = 0; i < 4; ++i) {
          const std::uint32_t mask = pf.layout.mask[i];
          // An absent channel keeps its default. The skip is required too: countr_zero(0) is 32,
          // an invalid shift, and top would be a zero divisor.
          if (mask == 0) continue;
          // top is the channel's largest value once shifted down, and adding top / 2 rounds to
          // nearest. With mask 0xF800, top is 31 and a value of 16 becomes (4080 + 15) / 31 = 132.
          // The value is 64-bit because a wide mask times 255 would overflow 32 bits.
          const std::uint32_t top = mask >> std::countr_zero(mask);
          const std::uint64_t value = (v & mask) >> std::countr_zero(mask);
          c[i] = static_cast<std::uint8_t>((value * 255 + top / 2) / top);
        }
        r = c[0];
        g = pf.layout.luminance ? c[0] : c[1];
        b = pf.layout.luminance ? c[0] : c[2];
        a = c[3];
        break;
      }
    }
    o[0] = r;
    o[1] = g;
    o[2] = b;
    o[3] = a;
  }
}

using BlockDecoder = void (*)(const std::uint8_t*, std::uint8_t*);

// Lambdas without captures convert to plain function pointers, which lets the signed flag be fixed
// here and gives all the decoders one signature. The default is reached only by pixel formats,
// which decode_level filters out beforehand.
std::expected<BlockDecoder, std::string> block_decoder(Format f) {
  switch (f) {
    case Format::Bc1: return &bc::decode_bc1_block;
    case Format::Bc2: return &bc::decode_bc2_block;
    case Format::Bc3: return &bc::decode_bc3_block;
    case Format::Bc4U: return [](const std::uint8_t* b, std::uint8_t* o) { bc::decode_bc4_block(b, false, o); };
    case Format::Bc4S: return [](const std::uint8_t* b, std::uint8_t* o) { bc::decode_bc4_block(b, true, o); };
    case Format::Bc5U: return [](const std::uint8_t* b, std::uint8_t* o) { bc::decode_bc5_block(b, false, o); };
    case Format::Bc5S: return [](const std::uint8_t* b, std::uint8_t* o) { bc::decode_bc5_block(b, true, o); };
    case Format::Bc6hU: return [](const std::uint8_t* b, std::uint8_t* o) { bc::decode_bc6h_block(b, false, o); };
    case Format::Bc6hS: return [](const std::uint8_t* b, std::uint8_t* o) { bc::decode_bc6h_block(b, true, o); };
    case Format::Bc7: return &bc::decode_bc7_block;
    default: return std::unexpected(std::string("unsupported format"));
  }
}

// One depth slice of w × h pixels from `src` into `out` (rows of w pixels).
void decode_blocks(BlockDecoder decode, std::uint32_t block_size, const std::uint8_t* src, std::uint32_t w,
                   std::uint32_t h, std::uint8_t* out) {
  const std::uint32_t bw = std::max<std::uint32_t>(1, (w + 3) / 4), bh = std::max<std::uint32_t>(1, (h + 3) / 4);
  const std::size_t stride = std::size_t{w} * 4;
  // Holds one decoded 4 × 4 block in RGBA. Blocks are decoded here rather than in place because
  // those at the right and bottom edges reach beyond the image and must be clipped.
  alignas(16) std::uint8_t pixels[64];
  for (std::uint32_t by = 0; by < bh; ++by) {
    // With h of 6, the second row of blocks copies just 2 pixel rows. The subtraction cannot wrap
    // as long as h is at least 1, which level_size ensures.
    const std::uint32_t rows = std::min<std::uint32_t>(4, h - 4 * by);
    for (std::uint32_t bx = 0; bx < bw; ++bx) {
      decode(src, pixels);
      // Blocks are stored left to right, then top to bottom, without padding, so the source
      // pointer simply moves on.
      src += block_size;
      const std::uint32_t cols = std::min<std::uint32_t>(4, w - 4 * bx);
      std::uint8_t* dst = out + (std::size_t{4} * by) * stride + std::size_t{16} * bx;
      for (std::uint32_t y = 0; y < rows; ++y) std::memcpy(dst + y * stride, pixels + 16 * y, std::size_t{cols} * 4);
    }
  }
}

// Blocks per strip of a large slice: strips of rows of blocks decode on several threads, each into its own
// rows of the output.
constexpr std::size_t kStripBlocks = 1024;

void decode_blocks_in_strips(BlockDecoder decode, std::uint32_t block_size, const std::uint8_t* src, std::uint32_t w,
                             std::uint32_t h, std::uint8_t* out) {
  const std::uint32_t bw = std::max<std::uint32_t>(1, (w + 3) / 4), bh = std::max<std::uint32_t>(1, (h + 3) / 4);
  // A strip is a whole number of block rows, at least one even when a single row holds more than
  // 1024 blocks. At 1024 × 1024 pixels, bw is 256, so a strip has 4 block rows and there are 64
  // strips.
  const std::uint32_t strip_rows = static_cast<std::uint32_t>(std::max<std::size_t>(1, kStripBlocks / bw));
  const std::uint32_t strips = (bh + strip_rows - 1) / strip_rows;
  if (strips <= 1) {
    decode_blocks(decode, block_size, src, w, h, out);
    return;
  }
  const std::size_t stride = std::size_t{w} * 4;
  // Jobs only read the source and write separate output rows, so they need no locking. The lambda
  // refers to locals of this function, so it must not outlive the run_jobs call.
  detail::run_jobs(strips, [&](std::size_t k) {
    const std::uint32_t first = static_cast<std::uint32_t>(k) * strip_rows;
    // The last strip may be shorter. With w 1024 and h 1030, strip 64 starts at pixel row 1024 and
    // has 6 rows. Strips start on multiples of 4 pixel rows, so only the last can contain clipped
    // blocks.
    const std::uint32_t pixel_rows = std::min(4 * strip_rows, h - 4 * first);
    decode_blocks(decode, block_size, src + std::size_t{first} * bw * block_size, w, pixel_rows,
                  out + std::size_t{4} * first * stride);
  });
}

}  // namespace

std::uint32_t Header::mip_count() const {
  // The count field is used only when its flag is set, and the result is at least 1, so callers
  // may subtract 1 from it.
  return (flags & kFlagMipMapCount) != 0 ? std::max<std::uint32_t>(1, mip_map_count) : 1;
}

// What marks a volume depends on the header kind: the resource dimension in the extended header, a
// caps bit in the older one. The result is never 0, which matters because decode_level divides by
// the depth it derives from this.
std::uint32_t Header::volume_depth() const {
  const bool volume = has_dx10 ? resource_dimension == kDimensionTexture3d : (caps2 & kCaps2Volume) != 0;
  return volume && (flags & kFlagDepth) != 0 ? std::max<std::uint32_t>(1, depth) : 1;
}

// Counts cube faces as separate layers: an extended header with array_size 2 and the cube flag
// gives 12. The 64-bit type leaves room for the multiplication by 6. An older cube map gives 6
// whichever face bits are set.
std::uint64_t Header::layer_count() const {
  if (!has_dx10) return (caps2 & kCaps2Cube) != 0 ? 6 : 1;
  const std::uint64_t n = std::max<std::uint32_t>(1, array_size);
  return misc_flag == kMiscTextureCube ? n * 6 : n;
}

// Unlike layer_count, does not multiply by the faces for an extended header: a cube array of 2
// gives 2 here and 12 there. An older cube map still gives 6.
std::uint64_t Header::array_layer_count() const {
  if (!has_dx10) return (caps2 & kCaps2Cube) != 0 ? 6 : 1;
  return std::max<std::uint32_t>(1, array_size);
}

std::expected<Header, std::string> parse_header(std::span<const std::uint8_t> bytes) {
  // This single check covers all the fixed-offset reads below, the last of which ends at byte 116.
  if (bytes.size() < kHeaderEnd) {
    return std::unexpected(fmt::format("file too short for a DDS header: {} bytes, need {}", bytes.size(), kHeaderEnd));
  }
  if (const std::uint32_t magic = le::u32(bytes, 0); magic != kMagic) {
    return std::unexpected(fmt::format("invalid magic: 0x{:08X} (expected 0x{:08X})", magic, kMagic));
  }
  if (const std::uint32_t size = le::u32(bytes, 4); size != 124) {
    return std::unexpected(fmt::format("invalid header size: {} (expected 124)", size));
  }
  // Fields are stored raw. Whether depth and the mip count apply is decided by the Header methods,
  // and an unsupported pixel format is reported only by decode_level, so such a file still parses.
  Header h;
  h.flags = le::u32(bytes, 8);
  h.height = le::u32(bytes, 12);
  h.width = le::u32(bytes, 16);
  h.depth = le::u32(bytes, 24);
  h.mip_map_count = le::u32(bytes, 28);
  h.pf_flags = le::u32(bytes, 80);
  h.fourcc = le::u32(bytes, 84);
  h.bit_count = le::u32(bytes, 88);
  h.r_mask = le::u32(bytes, 92);
  h.g_mask = le::u32(bytes, 96);
  h.b_mask = le::u32(bytes, 100);
  h.a_mask = le::u32(bytes, 104);
  h.caps2 = le::u32(bytes, 112);
  h.data_offset = kHeaderEnd;
  // The extra header exists only with this FourCC, and the first length check does not cover it,
  // so the size is tested again before reading past byte 128.
  if ((h.pf_flags & kPfFourCc) != 0 && h.fourcc == fourcc("DX10")) {
    if (bytes.size() < kDx10End) {
      return std::unexpected(
          fmt::format("file too short for the DX10 header: {} bytes, need {}", bytes.size(), kDx10End));
    }
    h.has_dx10 = true;
    h.dxgi_format = le::u32(bytes, 128);
    h.resource_dimension = le::u32(bytes, 132);
    h.misc_flag = le::u32(bytes, 136);
    h.array_size = le::u32(bytes, 140);
    h.data_offset = kDx10End;
  }
  return h;
}

// Finds the first level whose longer side is at most max, or the last level if none is small
// enough. For 4096 × 1024 and a max of 1000 the longer side goes 4096, 2048, 1024, 512, giving
// level 3; with only 2 levels in the file the answer is 1. Repeated halving agrees with the shift
// in level_size.
std::uint32_t choose_mip_level(const Header& header, std::uint32_t max) {
  const std::uint32_t count = header.mip_count();
  std::uint32_t w = std::max<std::uint32_t>(1, header.width), h = std::max<std::uint32_t>(1, header.height);
  std::uint32_t m = 0;
  while (std::max(w, h) > max) {
    if (w == 1 && h == 1) return count - 1;  // only a limit of 0 gets here: no level fits
    ++m;
    w = std::max<std::uint32_t>(1, w / 2);
    h = std::max<std::uint32_t>(1, h / 2);
    if (m >= count) return count - 1;
  }
  return m;
}

// Decodes the given level for the first `layers` layers. The image is as wide as the level and
// size.height * layers * size.depth tall, with all depth slices of one layer before those of the
// next.
std::expected<RgbaImage, std::string> decode_level(std::span<const std::uint8_t> bytes, const Header& header,
                                                   std::uint32_t level, std::uint64_t layers) {
  const auto pf = pixel_format(header);
  if (!pf) return std::unexpected(pf.error());
  BlockDecoder block = nullptr;
  if (is_block(pf->format)) {
    auto decoder = block_decoder(pf->format);
    if (!decoder) return std::unexpected(decoder.error());
    block = *decoder;
  }
  const LevelSize size = level_size(header, level);
  // Each layer stores its complete mip chain before the next layer begins, so this is the distance
  // between layers. For 4 × 4 RGBA8 with 3 levels it is 64 + 16 + 4 = 84; level 1 of 6 layers then
  // ends at 128 + 5 * 84 + 64 + 16 = 628.
  const std::uint64_t chain = bytes_before(header, *pf, header.mip_count());
  const std::uint64_t offset = bytes_before(header, *pf, level);
  const std::uint64_t slice = slice_bytes(*pf, size.width, size.height);
  const std::uint64_t level_total = le::mul_sat(slice, size.depth);
  // The last layer's level must lie inside the file; the levels after it may be missing.
  const std::uint64_t end =
      le::add_sat(le::add_sat(le::add_sat(header.data_offset, le::mul_sat(layers - 1, chain)), offset), level_total);
  // With zero layers the subtraction above wraps, which is well defined for unsigned values, and
  // the request is refused here. Once this test passes, the offsets used below lie within the file
  // and the plain arithmetic in slice_source cannot overflow.
  if (layers == 0 || end > bytes.size()) {
    return std::unexpected(fmt::format("pixel data too short: need {} bytes, have {}",
                                       end == UINT64_MAX ? std::string("more than 2^64") : std::to_string(end),
                                       bytes.size()));
  }
  const std::uint64_t rows = le::mul_sat(le::mul_sat(size.height, layers), size.depth);
  // The stacked height has to fit the 32-bit height of the image.
  if (rows > UINT32_MAX) return std::unexpected(fmt::format("image too large: {} layers", layers));
  RgbaImage image;
  image.width = size.width;
  image.height = static_cast<std::uint32_t>(rows);
  const std::size_t out_slice = std::size_t{size.width} * size.height * 4;
  const std::size_t slices = static_cast<std::size_t>(layers) * size.depth;
  // Maps an output slice to its source. With depth 4, slice 6 is depth slice 2 of layer 1. Slices
  // of one level are adjacent, while layers are a whole chain apart.
  const auto slice_source = [&](std::size_t i) {
    return bytes.data() + header.data_offset + (i / size.depth) * chain + offset + (i % size.depth) * slice;
  };
  if (pf->format == Format::Rgba8) {
    // The pixels as they are: copied once, without filling the buffer first.
    image.rgba.reserve(out_slice * slices);
    for (std::size_t i = 0; i < slices; ++i)
      image.rgba.insert(image.rgba.end(), slice_source(i), slice_source(i) + out_slice);
    return image;
  }
  image.rgba.resize(out_slice * slices);
  // Zero for block formats, whose branch below never uses it.
  const std::size_t row_bytes = (std::size_t{size.width} * pixel_bits(*pf) + 7) / 8;
  for (std::size_t i = 0; i < slices; ++i) {
    const std::uint8_t* src = slice_source(i);
    std::uint8_t* out = image.rgba.data() + i * out_slice;
    if (block != nullptr) {
      decode_blocks_in_strips(block, block_bytes(pf->format), src, size.width, size.height, out);
      continue;
    }
    for (std::uint32_t y = 0; y < size.height; ++y) {
      convert_row(*pf, src + y * row_bytes, size.width, out + std::size_t{y} * size.width * 4);
    }
  }
  return image;
}

}  // namespace dovuzeruro::model_export::dds
