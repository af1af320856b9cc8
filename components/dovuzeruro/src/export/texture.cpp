#include "dovuzeruro/export/texture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include <emmintrin.h>
#include <fmt/format.h>

#include "export/dds.hpp"
#include "krev_core/saturating_cast.hpp"

namespace dovuzeruro::model_export {
namespace {

constexpr std::array<std::string_view, 3> kSiblingExtensions = {"dd0", "dd1", "dd2"};

bool ends_with_dds(std::string_view path) { return path.ends_with(".dds"); }

// stem.dd0, stem.dd1 and stem.dd2 of a ".dds" path.
std::array<std::string, 3> sibling_paths(std::string_view path) {
  const std::string_view stem = path.substr(0, path.size() - 4);
  std::array<std::string, 3> out;
  for (std::size_t i = 0; i < 3; ++i) out[i] = fmt::format("{}.{}", stem, kSiblingExtensions[i]);
  return out;
}

std::vector<std::string> existing_siblings(const GamePath& root, std::string_view path) {
  std::vector<std::string> out;
  for (auto& sibling : sibling_paths(path)) {
    if (vfs_file_exists(root, sibling)) out.push_back(std::move(sibling));
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> read_highest(const GamePath& root, std::string_view path) {
  for (const auto& sibling : sibling_paths(path)) {
    if (auto bytes = read_file_or_none(root, sibling)) return bytes;
  }
  return read_file_or_none(root, path);
}

krev_core::ErrorReport texture_error(TextureError::Kind kind, std::string text) {
  TextureError error{kind, std::move(text)};
  std::string message = error.to_string();
  return krev_core::ErrorReport::from(std::move(error), std::move(message));
}

using I32x4 = std::int32_t __attribute__((vector_size(16)));
using F32x4 = float __attribute__((vector_size(16)));
using U16x4 = std::uint16_t __attribute__((vector_size(8)));
using U8x4 = std::uint8_t __attribute__((vector_size(4)));

// One pixel's four 16-bit column sums as signed lanes.
I32x4 load_i32x4(const std::uint16_t* p) {
  U16x4 v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_convertvector(v, I32x4);
}

// sums[i] = a[i] + b[i]; the buffers never overlap, which lets these loops run on vectors.
void set_rows(std::uint16_t* __restrict sums, const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
              std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) sums[i] = static_cast<std::uint16_t>(a[i] + b[i]);
}

void set_row(std::uint16_t* __restrict sums, const std::uint8_t* __restrict row, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) sums[i] = row[i];
}

// sums[i] += a[i] + b[i].
void add_rows(std::uint16_t* __restrict sums, const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
              std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) sums[i] = static_cast<std::uint16_t>(sums[i] + a[i] + b[i]);
}

void add_row(std::uint16_t* __restrict sums, const std::uint8_t* __restrict row, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) sums[i] = static_cast<std::uint16_t>(sums[i] + row[i]);
}

// The column sums of `rows` rows of `n` bytes, `stride` apart, two rows per pass over the sums.
void sum_rows(std::uint16_t* sums, const std::uint8_t* first, std::size_t stride, std::uint32_t rows, std::size_t n) {
  std::uint32_t done = 2;
  if (rows >= 2) {
    set_rows(sums, first, first + stride, n);
  } else {
    set_row(sums, first, n);
    done = 1;
  }
  for (; done + 2 <= rows; done += 2) add_rows(sums, first + done * stride, first + (done + 1) * stride, n);
  if (done < rows) add_row(sums, first + done * stride, n);
}

}  // namespace

std::string TextureError::to_string() const {
  switch (kind) {
    case Kind::DdsParse: return "failed to parse DDS: " + text;
    case Kind::DdsDecode: return "failed to decode DDS image: " + text;
    case Kind::PngEncode: return "failed to encode PNG: " + text;
  }
  return text;
}

std::string TextureError::debug_string() const {
  constexpr std::array<std::string_view, 3> names = {"DdsParse", "DdsDecode", "PngEncode"};
  return fmt::format("{}({:?})", names[static_cast<std::size_t>(kind)], text);
}

std::optional<std::vector<std::uint8_t>> read_file_or_none(const GamePath& root, std::string_view path) {
  auto file = root.join(path);
  if (!file) return std::nullopt;
  auto bytes = file->read_bytes();
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

bool vfs_file_exists(const GamePath& root, std::string_view path) {
  auto file = root.join(path);
  if (!file) return false;
  auto exists = file->exists();
  return exists && *exists;
}

std::optional<std::vector<std::uint8_t>> read_texture_bytes(const GamePath& root, std::string_view path,
                                                            TextureRequest request) {
  if (!ends_with_dds(path)) return read_file_or_none(root, path);
  switch (request.kind) {
    case TextureRequest::Kind::Highest: return read_highest(root, path);
    case TextureRequest::Kind::MaxDimension: {
      auto bytes = read_file_or_none(root, path);
      if (!bytes) return read_highest(root, path);
      const auto header = dds::parse_header(*bytes);
      if (!header) return bytes;
      const std::uint64_t base = std::max(header->width, header->height);
      if (request.max <= base) return bytes;
      // Each existing sibling doubles the size once, counted from the ".dds" upwards.
      const auto siblings = existing_siblings(root, path);
      for (std::size_t k = 0; k < siblings.size(); ++k) {
        const std::uint64_t size = base << (siblings.size() - k);
        if (size > request.max) continue;
        if (auto sibling = read_file_or_none(root, siblings[k])) return sibling;
      }
      return bytes;
    }
    case TextureRequest::Kind::SkipVariants: {
      const auto siblings = existing_siblings(root, path);
      for (std::size_t k = 0; k < siblings.size(); ++k) {
        if (k < request.skip) continue;
        if (auto sibling = read_file_or_none(root, siblings[k])) return sibling;
      }
      return read_file_or_none(root, path);
    }
  }
  return std::nullopt;
}

std::optional<ResolutionList> resolve_dds_variants(const GamePath& root, std::string_view path) {
  if (!ends_with_dds(path)) return std::nullopt;
  const auto bytes = read_file_or_none(root, path);
  if (!bytes) return std::nullopt;
  const auto header = dds::parse_header(*bytes);
  if (!header) return std::nullopt;
  const std::size_t count = existing_siblings(root, path).size();
  // A size beyond 32 bits stays at the largest value instead of wrapping.
  const auto shifted = [](std::uint32_t v, std::size_t by) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{v} << by, UINT32_MAX));
  };
  ResolutionList out;
  for (std::size_t c = count + 1; c-- > 0;) out.emplace_back(shifted(header->width, c), shifted(header->height, c));
  return out;
}

std::expected<RgbaImage, krev_core::ErrorReport> decode_dds_to_rgba(std::span<const std::uint8_t> bytes,
                                                                    TextureRequest request) {
  const auto header = dds::parse_header(bytes);
  if (!header) return std::unexpected(texture_error(TextureError::Kind::DdsParse, header.error()));
  const bool limited = request.kind == TextureRequest::Kind::MaxDimension;
  const std::uint32_t level = limited ? dds::choose_mip_level(*header, request.max) : 0;
  auto image = dds::decode_level(bytes, *header, level, header->layer_count());
  if (!image) return std::unexpected(texture_error(TextureError::Kind::DdsDecode, image.error()));
  if (limited && std::max(image->width, image->height) > request.max) return downscale_to_fit(*image, request.max);
  return std::move(*image);
}

RgbaImage downscale_to_fit(const RgbaImage& image, std::uint32_t max) {
  const std::uint32_t W = image.width, H = image.height;
  const float s =
      std::min(static_cast<float>(max) / static_cast<float>(W), static_cast<float>(max) / static_cast<float>(H));
  const std::uint32_t w =
      std::max<std::uint32_t>(1, krev_core::saturating_cast<std::uint32_t>(static_cast<float>(W) * s));
  const std::uint32_t h =
      std::max<std::uint32_t>(1, krev_core::saturating_cast<std::uint32_t>(s * static_cast<float>(H)));
  RgbaImage out;
  out.width = w;
  out.height = h;
  out.rgba.assign(std::size_t{w} * h * 4, 0);
  const auto edge = [](std::uint64_t i, std::uint32_t source, std::uint32_t target) {
    return krev_core::saturating_cast<std::uint32_t>(static_cast<double>(i) * static_cast<double>(source) /
                                                     static_cast<double>(target));
  };
  // The blocks of the columns; consecutive blocks meet, so each source column feeds one output column.
  std::vector<std::uint32_t> x0(w), cols(w);
  bool halving = H == 2 * std::uint64_t{h};
  for (std::uint32_t x = 0; x < w; ++x) {
    x0[x] = edge(x, W, w);
    const std::uint32_t x1 = std::min(W, edge(std::uint64_t{x} + 1, W, w));
    cols[x] = x1 > x0[x] ? x1 - x0[x] : 0;
    halving = halving && cols[x] == 2;
  }
  // Block widths differ by at most one column (they are differences of truncated multiples of W / w);
  // the fast path below relies on it and checks it.
  std::uint32_t min_cols = UINT32_MAX, max_cols = 0;
  for (std::uint32_t c : cols) {
    if (c == 0) continue;
    min_cols = std::min(min_cols, c);
    max_cols = std::max(max_cols, c);
  }
  const bool narrow = max_cols != 0 && max_cols - min_cols <= 1;
  // Without empty blocks (a shrink), per output column: all ones where the block is the wider one, in
  // 16-bit lanes (one pixel in 64 bits) and in 32-bit lanes (one pixel in 128 bits).
  const bool short_sums = narrow && std::all_of(cols.begin(), cols.end(), [](std::uint32_t c) { return c != 0; });
  std::vector<std::uint64_t> wide64(short_sums ? w : 0);
  std::vector<std::uint32_t> wide32(short_sums ? std::size_t{w} * 4 : 0);
  for (std::size_t x = 0; x < wide64.size(); ++x) {
    if (cols[x] == min_cols) continue;
    wide64[x] = ~std::uint64_t{0};
    std::fill_n(&wide32[4 * x], 4, ~std::uint32_t{0});
  }
  const std::size_t stride = std::size_t{W} * 4;
  constexpr std::uint32_t kStrip = 128;
  // One pixel more than a strip's columns: a narrow block's masked extra column may be read past the strip.
  std::vector<std::uint16_t> column_sums(narrow ? (std::size_t{kStrip} * max_cols + 1) * 4 : 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint32_t y0 = edge(y, H, h), y1 = std::min(H, edge(std::uint64_t{y} + 1, H, h));
    if (y0 >= y1) continue;
    const std::uint8_t* first_row = image.rgba.data() + y0 * stride;
    std::uint8_t* dst = out.rgba.data() + std::size_t{y} * w * 4;
    if (halving && y1 - y0 == 2) {
      // Every block is 2 × 2 and starts at twice its output position. Two pixels of a row read as one
      // 64-bit word; red and blue, and green and alpha, are summed two at a time in 16-bit lanes.
      const std::uint8_t* a = first_row;
      const std::uint8_t* b = first_row + stride;
      constexpr std::uint64_t kLanes = 0x00FF00FF00FF00FFull;
      std::uint32_t x = 0;
      // Four output pixels from 32 bytes of each row: the rows added in 16-bit lanes, then each pixel to
      // its neighbour.
      const __m128i zero = _mm_setzero_si128();
      const auto pairs = [&](std::size_t at) {
        const __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
        const __m128i rb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
        const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(ra, zero), _mm_unpacklo_epi8(rb, zero));
        const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(ra, zero), _mm_unpackhi_epi8(rb, zero));
        return _mm_srli_epi16(_mm_unpacklo_epi64(_mm_add_epi16(low, _mm_srli_si128(low, 8)),
                                                 _mm_add_epi16(high, _mm_srli_si128(high, 8))),
                              2);
      };
      for (; x + 4 <= w; x += 4) {
        const __m128i bytes = _mm_packus_epi16(pairs(8 * std::size_t{x}), pairs(8 * std::size_t{x} + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * std::size_t{x}), bytes);
      }
      for (; x < w; ++x) {
        std::uint64_t pa, pb;
        std::memcpy(&pa, a + 8 * std::size_t{x}, 8);
        std::memcpy(&pb, b + 8 * std::size_t{x}, 8);
        const std::uint64_t even = (pa & kLanes) + (pb & kLanes);
        const std::uint64_t odd = (pa >> 8 & kLanes) + (pb >> 8 & kLanes);
        const std::uint32_t rb = static_cast<std::uint32_t>(((even & 0xFFFFFFFF) + (even >> 32)) >> 2 & 0x00FF00FF);
        const std::uint32_t ga = static_cast<std::uint32_t>(((odd & 0xFFFFFFFF) + (odd >> 32)) >> 2 & 0x00FF00FF);
        const std::uint32_t pixel = rb | ga << 8;
        std::memcpy(dst + 4 * std::size_t{x}, &pixel, 4);
      }
      continue;
    }
    const std::uint32_t rows = y1 - y0;
    if (narrow && rows <= 257 && std::uint64_t{rows} * max_cols * 255 < (1u << 24)) {
      // The block's rows summed column by column, then each block's columns, four channels at a time.
      // A column's sum fits 16 bits (at most 257 rows); a block's stays below 2^24, exact in signed lanes
      // and in floats.
      const std::int32_t n_low = static_cast<std::int32_t>(rows * min_cols);
      const std::int32_t n_high = n_low + static_cast<std::int32_t>(rows);
      const float inv_low = 1.0f / static_cast<float>(n_low), inv_high = 1.0f / static_cast<float>(n_high);
      // Below this many pixels a block's mean, rounded up from the middle between two sums, cannot
      // fall on the wrong side of an integer: the quotient of (sum + 1/2) by n lies at least 1/(2n)
      // from one, while the two float roundings move it by at most 255.5 × 2^-23.
      const bool offset_exact = n_high <= 8192;
      const F32x4 half = offset_exact ? F32x4{0.5f, 0.5f, 0.5f, 0.5f} : F32x4{};
      // In strips of output columns, so that the column sums stay in the first-level cache.
      for (std::uint32_t strip = 0; strip < w; strip += kStrip) {
        const std::uint32_t strip_end = std::min(w, strip + kStrip);
        const std::uint32_t sx0 = x0[strip], sx1 = x0[strip_end - 1] + cols[strip_end - 1];
        sum_rows(column_sums.data(), first_row + std::size_t{sx0} * 4, stride, rows, std::size_t{sx1 - sx0} * 4);
        std::uint32_t x = strip;
        if (offset_exact && short_sums && std::uint64_t{rows} * max_cols <= 257) {
          // Four output pixels at a time: a block's sum fits 16 bits (at most 257 × 255), so two pixels
          // share a vector until the division.
          const __m128 half4 = _mm_set1_ps(0.5f), low4 = _mm_set1_ps(inv_low);
          const __m128 flip4 = _mm_xor_ps(low4, _mm_set1_ps(inv_high));
          const __m128i zero = _mm_setzero_si128();
          const auto pair = [](const std::uint16_t* a, const std::uint16_t* b) {
            return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
          };
          const auto mean = [&](__m128i sum, std::uint32_t at) {
            const __m128 mask = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&wide32[at])));
            const __m128 inv = _mm_xor_ps(low4, _mm_and_ps(flip4, mask));
            return _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(sum), half4), inv));
          };
          for (; x + 4 <= strip_end; x += 4) {
            const std::uint16_t* at[4];
            for (int k = 0; k < 4; ++k) at[k] = column_sums.data() + std::size_t{x0[x + k] - sx0} * 4;
            __m128i s01 = pair(at[0], at[1]), s23 = pair(at[2], at[3]);
            for (std::uint32_t i = 1; i < min_cols; ++i) {
              s01 = _mm_add_epi16(s01, pair(at[0] + 4 * std::size_t{i}, at[1] + 4 * std::size_t{i}));
              s23 = _mm_add_epi16(s23, pair(at[2] + 4 * std::size_t{i}, at[3] + 4 * std::size_t{i}));
            }
            const std::size_t m = 4 * std::size_t{min_cols};
            s01 = _mm_add_epi16(s01, _mm_and_si128(pair(at[0] + m, at[1] + m),
                                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(&wide64[x]))));
            s23 = _mm_add_epi16(s23, _mm_and_si128(pair(at[2] + m, at[3] + m),
                                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(&wide64[x + 2]))));
            const __m128i q0 = mean(_mm_unpacklo_epi16(s01, zero), 4 * x);
            const __m128i q1 = mean(_mm_unpackhi_epi16(s01, zero), 4 * x + 4);
            const __m128i q2 = mean(_mm_unpacklo_epi16(s23, zero), 4 * x + 8);
            const __m128i q3 = mean(_mm_unpackhi_epi16(s23, zero), 4 * x + 12);
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * std::size_t{x}), bytes);
          }
        }
        for (; x < strip_end; ++x) {
          if (cols[x] == 0) continue;
          // Every block has min_cols columns and a wide one one more: the extra column is added under a
          // mask, so that the loop's length never depends on the block.
          const bool wide = cols[x] != min_cols;
          const std::uint16_t* at = column_sums.data() + std::size_t{x0[x] - sx0} * 4;
          I32x4 sum = load_i32x4(at);
          for (std::uint32_t i = 1; i < min_cols; ++i) sum += load_i32x4(at + 4 * std::size_t{i});
          sum += load_i32x4(at + 4 * std::size_t{min_cols}) & -static_cast<std::int32_t>(wide);
          const float inv = wide ? inv_high : inv_low;
          I32x4 q = __builtin_convertvector((__builtin_convertvector(sum, F32x4) + half) * inv, I32x4);
          if (!offset_exact) {
            // The float quotient is off by at most one; a step each way makes it the truncated one.
            const std::int32_t n = wide ? n_high : n_low;
            q += q * n > sum;  // a true lane is -1
            q -= sum - q * n >= n;
          }
          const U8x4 bytes = __builtin_convertvector(q, U8x4);
          std::memcpy(dst + 4 * std::size_t{x}, &bytes, 4);
        }
      }
      continue;
    }
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t n_cols = cols[x];
      if (n_cols == 0) continue;
      std::uint64_t sum[4] = {0, 0, 0, 0};
      const std::uint8_t* block = first_row + std::size_t{x0[x]} * 4;
      for (std::uint32_t sy = 0; sy < rows; ++sy, block += stride) {
        for (std::uint32_t i = 0; i < n_cols; ++i) {
          for (int c = 0; c < 4; ++c) sum[c] += block[4 * i + c];
        }
      }
      const std::uint64_t n = std::uint64_t{rows} * n_cols;
      for (int c = 0; c < 4; ++c) dst[4 * std::size_t{x} + c] = static_cast<std::uint8_t>(sum[c] / n);
    }
  }
  return out;
}

}  // namespace dovuzeruro::model_export
