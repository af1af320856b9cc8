#include "krev_minimap_renderer/encoder/yuv.hpp"

#include "yuv_kernel.hpp"

#include <fmt/format.h>

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace krev_minimap_renderer::encoder::yuv {
namespace {

struct Matrix {
  float yr, yg, yb, y_offset;
  float ur, ug, ub;
  float vr, vg, vb;
  float c_offset;
};

// The software H.264 path's exact coefficients; the offsets truncate.
constexpr Matrix kBt601Limited{0.2578125F, 0.50390625F, 0.09765625F, 16.0F,       -0.1484375F, -0.2890625F,
                               0.4375F,    0.4375F,     -0.3671875F, -0.0703125F, 128.0F};

// BT.709 from its luma weights; the extra 0.5 in the offsets rounds to nearest under truncation.
constexpr Matrix bt709(float luma_scale, float chroma_scale, float y_offset) {
  constexpr double kr = 0.2126, kb = 0.0722, kg = 1.0 - kr - kb;
  const double cb = chroma_scale / (2.0 * (1.0 - kb));
  const double cr = chroma_scale / (2.0 * (1.0 - kr));
  return Matrix{static_cast<float>(kr * luma_scale),
                static_cast<float>(kg * luma_scale),
                static_cast<float>(kb * luma_scale),
                y_offset + 0.5F,
                static_cast<float>(-kr * cb),
                static_cast<float>(-kg * cb),
                static_cast<float>((1.0 - kb) * cb),
                static_cast<float>((1.0 - kr) * cr),
                static_cast<float>(-kg * cr),
                static_cast<float>(-kb * cr),
                128.5F};
}
constexpr Matrix kBt709Limited = bt709(219.0F / 255.0F, 224.0F / 255.0F, 16.0F);
constexpr Matrix kBt709Full = bt709(1.0F, 1.0F, 0.0F);

// Where the chroma samples go: separate U and V planes (step 1) or one interleaved plane (step 2).
struct Output {
  std::uint8_t* y;
  std::uint8_t* u;
  std::uint8_t* v;
  std::size_t chroma_step;
  std::size_t chroma_stride;
  std::size_t luma_stride;
};

[[gnu::always_inline]] inline std::uint8_t to_byte(float value) {
  value = value < 0.0F ? 0.0F : value;
  value = value > 255.0F ? 255.0F : value;
  return static_cast<std::uint8_t>(value);
}

[[gnu::always_inline]] inline float luma(const Matrix& m, float r, float g, float b) {
  return __builtin_fmaf(b, m.yb, __builtin_fmaf(r, m.yr, m.yg * g)) + m.y_offset;
}

// One pair of rows; kept free of calls so the vectoriser sees a plain loop.
[[gnu::always_inline]] inline void convert_row_pair(const Matrix& m, const std::uint8_t* top,
                                                    const std::uint8_t* bottom, std::uint8_t* y_top,
                                                    std::uint8_t* y_bottom, std::uint8_t* u, std::uint8_t* v,
                                                    std::size_t step, std::size_t pairs) {
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::uint8_t* a = top + i * 6;
    const std::uint8_t* c = bottom + i * 6;
    y_top[2 * i] = to_byte(luma(m, a[0], a[1], a[2]));
    y_top[2 * i + 1] = to_byte(luma(m, a[3], a[4], a[5]));
    y_bottom[2 * i] = to_byte(luma(m, c[0], c[1], c[2]));
    y_bottom[2 * i + 1] = to_byte(luma(m, c[3], c[4], c[5]));
    const float r = static_cast<float>(a[0] + a[3] + c[0] + c[3]) * 0.25F;
    const float g = static_cast<float>(a[1] + a[4] + c[1] + c[4]) * 0.25F;
    const float b = static_cast<float>(a[2] + a[5] + c[2] + c[5]) * 0.25F;
    u[i * step] = to_byte(__builtin_fmaf(b, m.ub, __builtin_fmaf(r, m.ur, g * m.ug)) + m.c_offset);
    v[i * step] = to_byte(__builtin_fmaf(b, m.vb, __builtin_fmaf(r, m.vr, g * m.vg)) + m.c_offset);
  }
}

[[gnu::always_inline]] inline void convert_frame(const Matrix& m, const std::uint8_t* rgb, std::size_t width,
                                                 std::size_t height, const Output& out) {
  const std::size_t stride = width * 3;
  for (std::size_t row = 0; row < height; row += 2) {
    const std::size_t c = (row / 2) * out.chroma_stride;
    convert_row_pair(m, rgb + row * stride, rgb + (row + 1) * stride, out.y + row * out.luma_stride,
                     out.y + (row + 1) * out.luma_stride, out.u + c, out.v + c, out.chroma_step, width / 2);
  }
}

// Sixteen pixels of one row, split into their channels: lane k of `r` is the red of pixel k.
struct Channels16 {
  __m128i r, g, b;
};

// pshufb masks taking channel `channel` of pixels 0..15 out of the 16-byte block `block` of 48 RGB bytes;
// bytes that lie in another block become zero, so the three shuffles of a channel are or-ed together.
constexpr std::array<std::int8_t, 16> channel_mask(int channel, int block) {
  std::array<std::int8_t, 16> mask{};
  for (int k = 0; k < 16; ++k) {
    const int source = 3 * k + channel;
    mask[k] = static_cast<std::int8_t>(source / 16 == block ? source % 16 : -128);
  }
  return mask;
}

template <int Channel>
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m128i gather_channel(__m128i a, __m128i b, __m128i c) {
  static constexpr auto m0 = channel_mask(Channel, 0), m1 = channel_mask(Channel, 1), m2 = channel_mask(Channel, 2);
  const __m128i k0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m0.data()));
  const __m128i k1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m1.data()));
  const __m128i k2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m2.data()));
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, k0), _mm_shuffle_epi8(b, k1)), _mm_shuffle_epi8(c, k2));
}

[[gnu::target("avx2,fma"), gnu::always_inline]] inline Channels16 load_channels(const std::uint8_t* rgb) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 16));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 32));
  return {gather_channel<0>(a, b, c), gather_channel<1>(a, b, c), gather_channel<2>(a, b, c)};
}

// A premultiplied pixel (B, G, R, A) as the RGB bytes the frame canvas gives for it: an opaque pixel's own bytes,
// any other divided by its alpha in single precision and truncated, a transparent one black.
[[gnu::always_inline]] inline void straight_rgb(const std::uint8_t* bgra, std::uint8_t* rgb) {
  if (bgra[3] == 255) {
    rgb[0] = bgra[2];
    rgb[1] = bgra[1];
    rgb[2] = bgra[0];
    return;
  }
  const float a = bgra[3] / 255.0F;
  if (!(a > 0.001F)) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    return;
  }
  for (int k = 0; k < 3; ++k) rgb[k] = static_cast<std::uint8_t>(std::clamp(bgra[2 - k] / a, 0.0F, 255.0F));
}

void straight_rgb_row(const std::uint8_t* bgra, std::uint8_t* rgb, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) straight_rgb(bgra + i * 4, rgb + i * 3);
}

// Sixteen premultiplied 32-bit pixels (B, G, R, A) split into their channels, all opaque; false when any is not.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline bool load_opaque_bgra(const std::uint8_t* bgra,
                                                                             Channels16& out) {
  // Each block of four pixels to four runs of one channel (B B B B, G G G G, R R R R, A A A A), then the 4 x 4
  // transpose of those runs.
  const __m128i group = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  __m128i s[4];
  for (int k = 0; k < 4; ++k) {
    s[k] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgra + 16 * k)), group);
  }
  const __m128i bg01 = _mm_unpacklo_epi32(s[0], s[1]);
  const __m128i ra01 = _mm_unpackhi_epi32(s[0], s[1]);
  const __m128i bg23 = _mm_unpacklo_epi32(s[2], s[3]);
  const __m128i ra23 = _mm_unpackhi_epi32(s[2], s[3]);
  const __m128i alpha = _mm_unpackhi_epi64(ra01, ra23);
  out = {_mm_unpacklo_epi64(ra01, ra23), _mm_unpackhi_epi64(bg01, bg23), _mm_unpacklo_epi64(bg01, bg23)};
  return _mm_movemask_epi8(_mm_cmpeq_epi8(alpha, _mm_set1_epi8(-1))) == 0xFFFF;
}

// The same operations as `to_byte` and `luma` in the same order, eight lanes at a time, so every byte equals
// the scalar one: each step is exactly rounded single precision, and the cast truncates toward zero.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256i to_bytes8(__m256 value) {
  value = _mm256_min_ps(_mm256_max_ps(value, _mm256_setzero_ps()), _mm256_set1_ps(255.0F));
  return _mm256_cvttps_epi32(value);
}

[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 widen8(__m128i bytes) {
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
}

[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 combine8(__m256 r, __m256 g, __m256 b, float kr, float kg,
                                                                       float kb, float offset) {
  const __m256 inner = _mm256_fmadd_ps(r, _mm256_set1_ps(kr), _mm256_mul_ps(_mm256_set1_ps(kg), g));
  return _mm256_add_ps(_mm256_fmadd_ps(b, _mm256_set1_ps(kb), inner), _mm256_set1_ps(offset));
}

// Two groups of eight 32-bit values in 0..255 as sixteen bytes, in order.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m128i pack16(__m256i low, __m256i high) {
  const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xD8);
  return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256i luma8(const Matrix& m, __m128i r, __m128i g, __m128i b) {
  return to_bytes8(combine8(widen8(r), widen8(g), widen8(b), m.yr, m.yg, m.yb, m.y_offset));
}

[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m128i luma16(const Matrix& m, const Channels16& p) {
  return pack16(luma8(m, p.r, p.g, p.b),
                luma8(m, _mm_srli_si128(p.r, 8), _mm_srli_si128(p.g, 8), _mm_srli_si128(p.b, 8)));
}

// Eight block averages of one channel: the four integer values summed, then times 0.25.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 block_average8(__m128i top, __m128i bottom) {
  const __m128i ones = _mm_set1_epi8(1);
  const __m128i sums = _mm_add_epi16(_mm_maddubs_epi16(top, ones), _mm_maddubs_epi16(bottom, ones));
  return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(sums)), _mm256_set1_ps(0.25F));
}

// BT.601's coefficients are multiples of 1/256, so with integer inputs every step of the float formula is exact
// and its truncation is a shift: Y = (66 R + 129 G + 25 B + 16 x 256) >> 8, and from the 2 x 2 sums
// U = (-38 R - 74 G + 112 B + 128 x 1024) >> 10, V = (112 R - 94 G - 18 B + 128 x 1024) >> 10. No value
// leaves 16..240, so nothing clamps. The same bytes in 16- and 32-bit integers, at a fraction of the work.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m128i bt601_luma16(const Channels16& p) {
  const __m256i r = _mm256_cvtepu8_epi16(p.r);
  const __m256i g = _mm256_cvtepu8_epi16(p.g);
  const __m256i b = _mm256_cvtepu8_epi16(p.b);
  // At most 220 x 255 + 4096, which fits 16 unsigned bits.
  __m256i sum =
      _mm256_add_epi16(_mm256_mullo_epi16(r, _mm256_set1_epi16(66)), _mm256_mullo_epi16(g, _mm256_set1_epi16(129)));
  sum = _mm256_add_epi16(_mm256_add_epi16(sum, _mm256_mullo_epi16(b, _mm256_set1_epi16(25))),
                         _mm256_set1_epi16(16 * 256));
  const __m256i y = _mm256_srli_epi16(sum, 8);
  return _mm_packus_epi16(_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1));
}

[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256i block_sum8(__m128i top, __m128i bottom) {
  const __m128i ones = _mm_set1_epi8(1);
  return _mm256_cvtepu16_epi32(_mm_add_epi16(_mm_maddubs_epi16(top, ones), _mm_maddubs_epi16(bottom, ones)));
}

[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256i bt601_chroma8(__m256i r, __m256i g, __m256i b, int kr,
                                                                             int kg, int kb) {
  const __m256i sum = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_mullo_epi32(r, _mm256_set1_epi32(kr)), _mm256_mullo_epi32(g, _mm256_set1_epi32(kg))),
      _mm256_add_epi32(_mm256_mullo_epi32(b, _mm256_set1_epi32(kb)), _mm256_set1_epi32(128 * 1024)));
  return _mm256_srai_epi32(sum, 10);
}

// Thirty-two opaque premultiplied pixels (B, G, R, A) in four registers; false when any is not opaque.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline bool load_opaque32(const std::uint8_t* bgra, __m256i (&px)[4]) {
  for (int k = 0; k < 4; ++k) px[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgra + 32 * k));
  const __m256i all = _mm256_and_si256(_mm256_and_si256(px[0], px[1]), _mm256_and_si256(px[2], px[3]));
  const auto alpha = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(all, _mm256_set1_epi8(-1))));
  return (alpha & 0x88888888U) == 0x88888888U;
}

// BT.601 luma of thirty-two opaque pixels, by the integer form below. Each pixel's bytes become B, G, R, G so that
// one multiply-add of byte pairs gives 25 B + 97 G and 66 R + 32 G, each under 2^15; their sum, plus the offset,
// stays under 2^16 and is taken as unsigned.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256i bt601_luma32(const __m256i (&px)[4]) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, 1, 4, 5, 6, 5, 8, 9, 10, 9, 12, 13, 14, 13, 0, 1, 2, 1, 4, 5, 6, 5,
                                          8, 9, 10, 9, 12, 13, 14, 13);
  const __m256i weights = _mm256_set1_epi32(static_cast<int>(0x20426119U));  // bytes 25, 97, 66, 32
  __m256i half[4];
  for (int k = 0; k < 4; ++k) half[k] = _mm256_maddubs_epi16(_mm256_shuffle_epi8(px[k], spread), weights);
  const __m256i offset = _mm256_set1_epi16(16 * 256);
  // Lanes hold pixels 0-3 and 8-11, then 4-7 and 12-15 (and the same sixteen further on).
  const __m256i low = _mm256_srli_epi16(_mm256_add_epi16(_mm256_hadd_epi16(half[0], half[1]), offset), 8);
  const __m256i high = _mm256_srli_epi16(_mm256_add_epi16(_mm256_hadd_epi16(half[2], half[3]), offset), 8);
  return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Sixteen BT.601 U and V samples of a 32 x 2 block of opaque pixels. Each 2 x 2 block's channels are summed in
// 16 bits (at most 1020), then weighted in 32 bits: U = (112 B - 74 G - 38 R + 128 x 1024) >> 10 and
// V = (112 R - 94 G - 18 B + 128 x 1024) >> 10 over the sums, as in `bt601_chroma8`.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256i bt601_chroma_pairs(__m256i a, __m256i b) {
  return _mm256_srai_epi32(_mm256_add_epi32(_mm256_hadd_epi32(a, b), _mm256_set1_epi32(128 * 1024)), 10);
}

[[gnu::target("avx2,fma"), gnu::always_inline]] inline void bt601_chroma32(const __m256i (&top)[4],
                                                                           const __m256i (&bottom)[4], std::uint8_t* u,
                                                                           std::uint8_t* v) {
  // Pixels 2k and 2k + 1 side by side per channel: B B G G R R A A, so that adding byte pairs sums the pair.
  const __m256i pair = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6, 3, 7, 8,
                                        12, 9, 13, 10, 14, 11, 15);
  const __m256i ones = _mm256_set1_epi8(1);
  const __m256i u_weights = _mm256_setr_epi16(112, -74, -38, 0, 112, -74, -38, 0, 112, -74, -38, 0, 112, -74, -38, 0);
  const __m256i v_weights = _mm256_setr_epi16(-18, -94, 112, 0, -18, -94, 112, 0, -18, -94, 112, 0, -18, -94, 112, 0);
  __m256i us[4], vs[4];
  for (int k = 0; k < 4; ++k) {
    const __m256i sums = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(top[k], pair), ones),
                                          _mm256_maddubs_epi16(_mm256_shuffle_epi8(bottom[k], pair), ones));
    us[k] = _mm256_madd_epi16(sums, u_weights);
    vs[k] = _mm256_madd_epi16(sums, v_weights);
  }
  // Words: samples 0 1 4 5 8 9 12 13, then 2 3 6 7 10 11 14 15.
  const __m256i u_words = _mm256_packs_epi32(bt601_chroma_pairs(us[0], us[1]), bt601_chroma_pairs(us[2], us[3]));
  const __m256i v_words = _mm256_packs_epi32(bt601_chroma_pairs(vs[0], vs[1]), bt601_chroma_pairs(vs[2], vs[3]));
  const __m256i bytes = _mm256_packus_epi16(u_words, v_words);
  const __m128i low = _mm256_castsi256_si128(bytes);
  const __m128i high = _mm256_extracti128_si256(bytes, 1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(u), _mm_unpacklo_epi16(low, high));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(v), _mm_unpackhi_epi16(low, high));
}

// RGB frames (`bgra` false), or premultiplied 32-bit pixels with rows `stride` bytes apart, taken as the frame
// canvas gives them in RGB.
template <bool Bgra>
[[gnu::target("avx2,fma")]] void convert_frame_avx2(const Matrix& m, const std::uint8_t* pixels, std::size_t width,
                                                    std::size_t height, const Output& out, std::size_t stride) {
  const bool integer = &m == &kBt601Limited;
  const std::size_t blocks = width / 16;
  // Pixels that are not opaque, and the tail of a row, go through their RGB bytes.
  [[maybe_unused]] std::uint8_t straight[2][48];
  for (std::size_t row = 0; row < height; row += 2) {
    const std::uint8_t* top = pixels + row * stride;
    const std::uint8_t* bottom = top + stride;
    std::uint8_t* y_top = out.y + row * out.luma_stride;
    std::uint8_t* y_bottom = y_top + out.luma_stride;
    const std::size_t c = (row / 2) * out.chroma_stride;
    std::uint8_t* u = out.u + c;
    std::uint8_t* v = out.v + c;
    for (std::size_t i = 0; i < blocks; ++i) {
      if constexpr (Bgra) {
        // Opaque premultiplied pixels, the frame canvas's usual case, 32 at a time in whole registers; a pair of
        // blocks with any other pixel goes on sixteen at a time.
        if (integer && out.chroma_step == 1 && i % 2 == 0 && i + 2 <= blocks) {
          __m256i top32[4], bottom32[4];
          if (load_opaque32(top + i * 64, top32) && load_opaque32(bottom + i * 64, bottom32)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(y_top + i * 16), bt601_luma32(top32));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(y_bottom + i * 16), bt601_luma32(bottom32));
            bt601_chroma32(top32, bottom32, u + i * 8, v + i * 8);
            ++i;
            continue;
          }
        }
      }
      Channels16 a, b;
      if constexpr (Bgra) {
        const bool opaque_top = load_opaque_bgra(top + i * 64, a);
        const bool opaque_bottom = load_opaque_bgra(bottom + i * 64, b);
        if (!opaque_top || !opaque_bottom) {
          straight_rgb_row(top + i * 64, straight[0], 16);
          straight_rgb_row(bottom + i * 64, straight[1], 16);
          a = load_channels(straight[0]);
          b = load_channels(straight[1]);
        }
      } else {
        a = load_channels(top + i * 48);
        b = load_channels(bottom + i * 48);
      }
      __m256i cu, cv;
      if (integer) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y_top + i * 16), bt601_luma16(a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y_bottom + i * 16), bt601_luma16(b));
        const __m256i r = block_sum8(a.r, b.r);
        const __m256i g = block_sum8(a.g, b.g);
        const __m256i bl = block_sum8(a.b, b.b);
        cu = bt601_chroma8(r, g, bl, -38, -74, 112);
        cv = bt601_chroma8(r, g, bl, 112, -94, -18);
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y_top + i * 16), luma16(m, a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y_bottom + i * 16), luma16(m, b));
        const __m256 r = block_average8(a.r, b.r);
        const __m256 g = block_average8(a.g, b.g);
        const __m256 bl = block_average8(a.b, b.b);
        cu = to_bytes8(combine8(r, g, bl, m.ur, m.ug, m.ub, m.c_offset));
        cv = to_bytes8(combine8(r, g, bl, m.vr, m.vg, m.vb, m.c_offset));
      }
      // Eight of each in the low half of the bytes; the high half repeats them and is not stored.
      const __m128i cu8 = pack16(cu, cu);
      const __m128i cv8 = pack16(cv, cv);
      if (out.chroma_step == 1) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + i * 8), cu8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + i * 8), cv8);
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + i * 16), _mm_unpacklo_epi8(cu8, cv8));
      }
    }
    const std::size_t done = blocks * 8;
    const std::size_t left = width / 2 - done;
    if constexpr (Bgra) {
      straight_rgb_row(top + done * 8, straight[0], left * 2);
      straight_rgb_row(bottom + done * 8, straight[1], left * 2);
      convert_row_pair(m, straight[0], straight[1], y_top + done * 2, y_bottom + done * 2, u + done * out.chroma_step,
                       v + done * out.chroma_step, out.chroma_step, left);
    } else {
      convert_row_pair(m, top + done * 6, bottom + done * 6, y_top + done * 2, y_bottom + done * 2,
                       u + done * out.chroma_step, v + done * out.chroma_step, out.chroma_step, left);
    }
  }
}

// The scalar form for premultiplied pixels: each pair of rows in RGB first.
void convert_bgra_default(const Matrix& m, const std::uint8_t* bgra, std::size_t width, std::size_t height,
                          const Output& out, std::size_t stride) {
  std::vector<std::uint8_t> rows(width * 6);
  for (std::size_t row = 0; row < height; row += 2) {
    straight_rgb_row(bgra + row * stride, rows.data(), width);
    straight_rgb_row(bgra + (row + 1) * stride, rows.data() + width * 3, width);
    const std::size_t c = (row / 2) * out.chroma_stride;
    convert_row_pair(m, rows.data(), rows.data() + width * 3, out.y + row * out.luma_stride,
                     out.y + (row + 1) * out.luma_stride, out.u + c, out.v + c, out.chroma_step, width / 2);
  }
}

void convert_frame_default(const Matrix& m, const std::uint8_t* rgb, std::size_t width, std::size_t height,
                           const Output& out) {
  convert_frame(m, rgb, width, height, out);
}

std::expected<void, std::string> check(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || width % 2 != 0 || height % 2 != 0) {
    return std::unexpected(fmt::format("frame size {}x{} is not even and non-zero", width, height));
  }
  const std::uint64_t want = std::uint64_t{width} * height * 3;
  if (rgb.size() != want) {
    return std::unexpected(fmt::format("RGB buffer holds {} bytes, {}x{} needs {}", rgb.size(), width, height, want));
  }
  return {};
}

std::expected<void, std::string> check_plane(std::string_view name, std::size_t have, std::uint64_t want) {
  if (have != want) return std::unexpected(fmt::format("{} plane holds {} bytes, needs {}", name, have, want));
  return {};
}

void run(const Matrix& m, std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
         const Output& out, Kernel kernel) {
  if (kernel == Kernel::Vector && vector_kernel_available()) {
    convert_frame_avx2<false>(m, rgb.data(), width, height, out, std::size_t{width} * 3);
  } else {
    convert_frame_default(m, rgb.data(), width, height, out);
  }
}

}  // namespace

bool vector_kernel_available() {
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return avx2;
}

std::size_t picture_bytes(Picture picture, std::uint32_t width, std::uint32_t height) {
  const std::size_t pixels = std::size_t{width} * height;
  return picture == Picture::Rgb ? pixels * 3 : pixels + pixels / 2;
}

std::expected<void, std::string> convert_picture(Picture picture, std::span<const std::uint8_t> rgb,
                                                 std::uint32_t width, std::uint32_t height, std::span<std::uint8_t> out,
                                                 Kernel kernel) {
  if (auto ok = check(rgb, width, height); !ok) return ok;
  const std::size_t luma_size = std::size_t{width} * height;
  const std::size_t chroma_size = luma_size / 4;
  std::uint8_t* y = out.data();
  switch (picture) {
    case Picture::Rgb:
      if (auto ok = check_plane("RGB", out.size(), luma_size * 3); !ok) return ok;
      std::copy(rgb.begin(), rgb.end(), out.begin());
      return {};
    case Picture::I420Bt601Limited:
      if (auto ok = check_plane("I420", out.size(), luma_size + 2 * chroma_size); !ok) return ok;
      run(kBt601Limited, rgb, width, height, Output{y, y + luma_size, y + luma_size + chroma_size, 1, width / 2, width},
          kernel);
      return {};
    case Picture::I420Bt709Limited:
      if (auto ok = check_plane("I420", out.size(), luma_size + 2 * chroma_size); !ok) return ok;
      run(kBt709Limited, rgb, width, height, Output{y, y + luma_size, y + luma_size + chroma_size, 1, width / 2, width},
          kernel);
      return {};
    case Picture::Nv12Bt709Full:
      if (auto ok = check_plane("NV12", out.size(), luma_size + 2 * chroma_size); !ok) return ok;
      run(kBt709Full, rgb, width, height, Output{y, y + luma_size, y + luma_size + 1, 2, width, width}, kernel);
      return {};
  }
  return std::unexpected("unknown picture layout");
}

std::expected<void, std::string> convert_picture(Picture picture, std::span<const std::uint8_t> rgb,
                                                 std::uint32_t width, std::uint32_t height,
                                                 std::span<std::uint8_t> out) {
  return convert_picture(picture, rgb, width, height, out, Kernel::Vector);
}

std::expected<void, std::string> convert_premultiplied_area(Picture picture, std::span<const std::uint8_t> bgra,
                                                            std::size_t stride, std::uint32_t width,
                                                            std::uint32_t height, std::span<std::uint8_t> out,
                                                            const Area& area, Kernel kernel) {
  if (width == 0 || height == 0 || width % 2 != 0 || height % 2 != 0) {
    return std::unexpected(fmt::format("frame size {}x{} is not even and non-zero", width, height));
  }
  if (stride < std::size_t{width} * 4 || bgra.size() < stride * (height - 1) + std::size_t{width} * 4) {
    return std::unexpected(fmt::format("pixel buffer of {} bytes with rows of {} does not hold {}x{}", bgra.size(),
                                       stride, width, height));
  }
  if (picture == Picture::Rgb) return std::unexpected("RGB is no converted layout");
  if (area.x % 2 != 0 || area.y % 2 != 0 || area.width % 2 != 0 || area.height % 2 != 0 || area.x > width ||
      area.y > height || area.width > width - area.x || area.height > height - area.y) {
    return std::unexpected(fmt::format("area {}x{} at ({}, {}) is not even or not inside {}x{}", area.width,
                                       area.height, area.x, area.y, width, height));
  }
  const std::size_t luma_size = std::size_t{width} * height;
  const std::size_t chroma_size = luma_size / 4;
  if (auto ok =
          check_plane(picture == Picture::Nv12Bt709Full ? "NV12" : "I420", out.size(), luma_size + 2 * chroma_size);
      !ok) {
    return ok;
  }
  if (area.width == 0 || area.height == 0) return {};
  std::uint8_t* y = out.data();
  const Matrix& m = picture == Picture::I420Bt601Limited   ? kBt601Limited
                    : picture == Picture::I420Bt709Limited ? kBt709Limited
                                                           : kBt709Full;
  Output planes = picture == Picture::Nv12Bt709Full
                      ? Output{y, y + luma_size, y + luma_size + 1, 2, width, width}
                      : Output{y, y + luma_size, y + luma_size + chroma_size, 1, width / 2, width};
  // The area's first sample in each plane.
  const std::size_t chroma_at = (area.y / 2) * planes.chroma_stride + (area.x / 2) * planes.chroma_step;
  planes.y += std::size_t{area.y} * width + area.x;
  planes.u += chroma_at;
  planes.v += chroma_at;
  const std::uint8_t* pixels = bgra.data() + area.y * stride + std::size_t{area.x} * 4;
  if (kernel == Kernel::Vector && vector_kernel_available()) {
    convert_frame_avx2<true>(m, pixels, area.width, area.height, planes, stride);
  } else {
    convert_bgra_default(m, pixels, area.width, area.height, planes, stride);
  }
  return {};
}

std::expected<void, std::string> convert_premultiplied(Picture picture, std::span<const std::uint8_t> bgra,
                                                       std::size_t stride, std::uint32_t width, std::uint32_t height,
                                                       std::span<std::uint8_t> out, Kernel kernel) {
  return convert_premultiplied_area(picture, bgra, stride, width, height, out, Area{0, 0, width, height}, kernel);
}

std::expected<void, std::string> convert_premultiplied_area(Picture picture, std::span<const std::uint8_t> bgra,
                                                            std::size_t stride, std::uint32_t width,
                                                            std::uint32_t height, std::span<std::uint8_t> out,
                                                            const Area& area) {
  return convert_premultiplied_area(picture, bgra, stride, width, height, out, area, Kernel::Vector);
}

std::expected<void, std::string> convert_premultiplied(Picture picture, std::span<const std::uint8_t> bgra,
                                                       std::size_t stride, std::uint32_t width, std::uint32_t height,
                                                       std::span<std::uint8_t> out) {
  return convert_premultiplied(picture, bgra, stride, width, height, out, Kernel::Vector);
}

std::expected<void, std::string> rgb_to_i420_bt601_limited(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                           std::uint32_t height, std::span<std::uint8_t> out) {
  return convert_picture(Picture::I420Bt601Limited, rgb, width, height, out);
}

std::expected<void, std::string> rgb_to_i420_bt709_limited(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                           std::uint32_t height, std::span<std::uint8_t> y,
                                                           std::span<std::uint8_t> u, std::span<std::uint8_t> v) {
  if (auto ok = check(rgb, width, height); !ok) return ok;
  const std::size_t luma_size = std::size_t{width} * height;
  if (auto ok = check_plane("Y", y.size(), luma_size); !ok) return ok;
  if (auto ok = check_plane("Cb", u.size(), luma_size / 4); !ok) return ok;
  if (auto ok = check_plane("Cr", v.size(), luma_size / 4); !ok) return ok;
  run(kBt709Limited, rgb, width, height, Output{y.data(), u.data(), v.data(), 1, width / 2, width}, Kernel::Vector);
  return {};
}

std::expected<void, std::string> rgb_to_nv12_bt709_full(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                        std::uint32_t height, std::span<std::uint8_t> out) {
  return convert_picture(Picture::Nv12Bt709Full, rgb, width, height, out);
}

}  // namespace krev_minimap_renderer::encoder::yuv
