#include "krev_minimap_renderer/assets/image.hpp"

#include <png.h>

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace krev_minimap_renderer::assets {

namespace {

bool is_png(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

std::optional<RgbaImage> decode_png(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  // The header alone has been read: refuse the size before the pixels get a buffer.
  const std::uint64_t needed = std::uint64_t{image.width} * image.height * 4;
  if (image.width == 0 || image.height == 0 || needed > max_bytes) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out{image.width, image.height, std::vector<std::uint8_t>(static_cast<std::size_t>(needed))};
  if (png_image_finish_read(&image, nullptr, out.data.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

double lanczos3(double x) {
  x = std::abs(x);
  if (x < 1e-9) return 1.0;
  if (x >= 3.0) return 0.0;
  const double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// Normalised weights of each output position over the input positions of one axis.
struct Taps {
  std::vector<std::uint32_t> first;
  std::vector<std::vector<float>> weights;
};

Taps compute_taps(std::uint32_t in, std::uint32_t out) {
  Taps taps;
  const double ratio = static_cast<double>(in) / out;
  const double scale = std::max(ratio, 1.0);
  const double support = 3.0 * scale;
  taps.first.reserve(out);
  taps.weights.reserve(out);
  for (std::uint32_t i = 0; i < out; ++i) {
    const double centre = (i + 0.5) * ratio;
    const auto lo = static_cast<std::int64_t>(std::floor(centre - support));
    const auto hi = static_cast<std::int64_t>(std::ceil(centre + support));
    const std::int64_t start = std::clamp<std::int64_t>(lo, 0, in - 1);
    const std::int64_t end = std::clamp<std::int64_t>(hi, start + 1, in);
    std::vector<float> w;
    double sum = 0.0;
    for (std::int64_t j = start; j < end; ++j) {
      const double v = lanczos3((static_cast<double>(j) + 0.5 - centre) / scale);
      w.push_back(static_cast<float>(v));
      sum += v;
    }
    if (sum != 0.0) {
      for (auto& v : w) v = static_cast<float>(v / sum);
    }
    taps.first.push_back(static_cast<std::uint32_t>(start));
    taps.weights.push_back(std::move(w));
  }
  return taps;
}

// Icons of a set mostly share their sizes: each thread keeps the taps of the last few size pairs it resized.
const Taps& make_taps(std::uint32_t in, std::uint32_t out) {
  struct Kept {
    std::uint32_t in, out;
    Taps taps;
  };
  constexpr std::size_t kKept = 8;
  thread_local std::vector<Kept> kept;
  for (const Kept& entry : kept) {
    if (entry.in == in && entry.out == out) return entry.taps;
  }
  if (kept.size() >= kKept) kept.erase(kept.begin());
  kept.push_back({in, out, compute_taps(in, out)});
  return kept.back().taps;
}

}  // namespace

std::optional<RgbaImage> decode_image(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
  if (is_png(bytes)) return decode_png(bytes, max_bytes);
  return std::nullopt;
}

namespace {

// The taps of every output position padded with zero weights to one count, their first input moved back where
// the padding would pass the end, so that all outputs of a row share one loop. A zero weight adds nothing.
struct PaddedTaps {
  std::size_t count = 0;
  std::vector<std::uint32_t> first;
  std::vector<float> weights;  // count per output
};

PaddedTaps pad_taps(const Taps& taps, std::uint32_t in) {
  PaddedTaps padded;
  for (const auto& w : taps.weights) padded.count = std::max(padded.count, w.size());
  const std::size_t out = taps.first.size();
  padded.first.resize(out);
  padded.weights.assign(out * padded.count, 0.0F);
  for (std::size_t i = 0; i < out; ++i) {
    // Every output has at most `in` taps, so the padded window fits.
    const std::uint32_t start = std::min<std::uint32_t>(taps.first[i], in - static_cast<std::uint32_t>(padded.count));
    padded.first[i] = start;
    std::ranges::copy(taps.weights[i], padded.weights.begin() + static_cast<std::ptrdiff_t>(
                                                                    i * padded.count + (taps.first[i] - start)));
  }
  return padded;
}

RgbaImage resize_sse2(const RgbaImage& source, std::uint32_t width, std::uint32_t height) {
  // Horizontal pass into floats, then vertical pass to bytes. A pixel's four channels are one vector of four
  // floats: each channel sees the same products summed in the same order as one channel at a time would.
  const Taps horizontal = make_taps(source.width, width);
  std::vector<float> middle(std::size_t{width} * source.height * 4);
  std::vector<float> row_values(std::size_t{source.width} * 4);
  const __m128i zero = _mm_setzero_si128();
  for (std::uint32_t y = 0; y < source.height; ++y) {
    const std::uint8_t* row = source.data.data() + std::size_t{y} * source.width * 4;
    for (std::uint32_t x = 0; x < source.width; ++x) {
      std::int32_t bytes = 0;
      std::memcpy(&bytes, row + std::size_t{x} * 4, 4);
      const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero);
      _mm_storeu_ps(row_values.data() + std::size_t{x} * 4, _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero)));
    }
    for (std::uint32_t x = 0; x < width; ++x) {
      __m128 acc = _mm_setzero_ps();
      const auto& w = horizontal.weights[x];
      const float* p = row_values.data() + std::size_t{horizontal.first[x]} * 4;
      for (std::size_t k = 0; k < w.size(); ++k, p += 4) {
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(p)));
      }
      _mm_storeu_ps(middle.data() + (std::size_t{y} * width + x) * 4, acc);
    }
  }
  const Taps vertical = make_taps(source.height, height);
  RgbaImage out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto& w = vertical.weights[y];
    const float* column = middle.data() + std::size_t{vertical.first[y]} * width * 4;
    for (std::uint32_t x = 0; x < width; ++x) {
      __m128 acc = _mm_setzero_ps();
      const float* p = column + std::size_t{x} * 4;
      for (std::size_t k = 0; k < w.size(); ++k, p += std::size_t{width} * 4) {
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(p)));
      }
      float sums[4];
      _mm_storeu_ps(sums, acc);
      std::uint8_t* o = out.data.data() + (std::size_t{y} * width + x) * 4;
      for (int c = 0; c < 4; ++c) o[c] = static_cast<std::uint8_t>(std::clamp(std::round(sums[c]), 0.0f, 255.0f));
    }
  }
  return out;
}


// std::round of each lane, then clamped to 0..255, as whole numbers in float. Below zero clamps to zero anyway,
// so only halves upward need care: a fraction of exactly 0.5 goes up, as std::round takes it away from zero.
[[gnu::target("avx2,fma")]] inline __m256 round_to_byte_range(__m256 v) {
  v = _mm256_max_ps(v, _mm256_setzero_ps());
  const __m256 whole = _mm256_round_ps(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256 up = _mm256_and_ps(_mm256_cmp_ps(_mm256_sub_ps(v, whole), _mm256_set1_ps(0.5F), _CMP_GE_OQ),
                                  _mm256_set1_ps(1.0F));
  return _mm256_min_ps(_mm256_add_ps(whole, up), _mm256_set1_ps(255.0F));
}

// Two pixels (eight floats) per step: the horizontal pass takes two outputs at once, each lane half with its own
// taps; the vertical pass runs along whole rows, all of whose values share the row's taps.
[[gnu::target("avx2,fma")]] RgbaImage resize_avx2(const RgbaImage& source, std::uint32_t width,
                                                  std::uint32_t height) {
  const PaddedTaps horizontal = pad_taps(make_taps(source.width, width), source.width);
  const std::size_t taps = horizontal.count;
  // Each tap of each pair of outputs as one vector: the first output's weight four times, the second's four times.
  const std::size_t pairs = width / 2;
  std::vector<float> pair_weights(pairs * taps * 8);
  for (std::size_t p = 0; p < pairs; ++p) {
    for (std::size_t k = 0; k < taps; ++k) {
      float* lanes = pair_weights.data() + (p * taps + k) * 8;
      std::fill_n(lanes, 4, horizontal.weights[2 * p * taps + k]);
      std::fill_n(lanes + 4, 4, horizontal.weights[(2 * p + 1) * taps + k]);
    }
  }
  const std::size_t in_values = std::size_t{source.width} * 4;
  const std::size_t out_values = std::size_t{width} * 4;
  std::vector<float> middle(out_values * source.height);
  std::vector<float> row_values(in_values);
  for (std::uint32_t y = 0; y < source.height; ++y) {
    const std::uint8_t* row = source.data.data() + y * in_values;
    std::size_t i = 0;
    for (; i + 8 <= in_values; i += 8) {
      const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + i));
      _mm256_storeu_ps(row_values.data() + i, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)));
    }
    for (; i < in_values; ++i) row_values[i] = static_cast<float>(row[i]);
    float* out_row = middle.data() + y * out_values;
    for (std::size_t p = 0; p < pairs; ++p) {
      const float* a = row_values.data() + std::size_t{horizontal.first[2 * p]} * 4;
      const float* b = row_values.data() + std::size_t{horizontal.first[2 * p + 1]} * 4;
      const float* w = pair_weights.data() + p * taps * 8;
      __m256 acc = _mm256_setzero_ps();
      for (std::size_t k = 0; k < taps; ++k) {
        acc = _mm256_fmadd_ps(_mm256_loadu_ps(w + k * 8), _mm256_loadu2_m128(b + k * 4, a + k * 4), acc);
      }
      _mm256_storeu_ps(out_row + p * 8, acc);
    }
    if (width % 2 != 0) {
      const std::size_t x = width - 1;
      const float* a = row_values.data() + std::size_t{horizontal.first[x]} * 4;
      __m128 acc = _mm_setzero_ps();
      for (std::size_t k = 0; k < taps; ++k) {
        acc = _mm_fmadd_ps(_mm_set1_ps(horizontal.weights[x * taps + k]), _mm_loadu_ps(a + k * 4), acc);
      }
      _mm_storeu_ps(out_row + x * 4, acc);
    }
  }

  const PaddedTaps vertical = pad_taps(make_taps(source.height, height), source.height);
  RgbaImage out{width, height, std::vector<std::uint8_t>(out_values * height)};
  for (std::uint32_t y = 0; y < height; ++y) {
    const float* w = vertical.weights.data() + y * vertical.count;
    const float* column = middle.data() + std::size_t{vertical.first[y]} * out_values;
    std::uint8_t* o = out.data.data() + y * out_values;
    std::size_t i = 0;
    for (; i + 8 <= out_values; i += 8) {
      __m256 acc = _mm256_setzero_ps();
      for (std::size_t k = 0; k < vertical.count; ++k) {
        acc = _mm256_fmadd_ps(_mm256_set1_ps(w[k]), _mm256_loadu_ps(column + k * out_values + i), acc);
      }
      const __m256i whole = _mm256_cvttps_epi32(round_to_byte_range(acc));
      const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(whole), _mm256_extracti128_si256(whole, 1));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o + i), _mm_packus_epi16(words, words));
    }
    for (; i < out_values; ++i) {
      float acc = 0.0F;
      for (std::size_t k = 0; k < vertical.count; ++k) acc = std::fma(w[k], column[k * out_values + i], acc);
      o[i] = static_cast<std::uint8_t>(std::clamp(std::round(acc), 0.0F, 255.0F));
    }
  }
  return out;
}

bool has_avx2_fma() {
  static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return supported;
}

}  // namespace

namespace {

// The picture itself, or a transparent one, where no filtering is needed.
std::optional<RgbaImage> trivial_resize(const RgbaImage& source, std::uint32_t width, std::uint32_t height) {
  if (source.width == 0 || source.height == 0 || source.data.size() != std::size_t{source.width} * source.height * 4) {
    return RgbaImage{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0)};
  }
  if (source.width == width && source.height == height) return source;
  return std::nullopt;
}

}  // namespace

RgbaImage resize_lanczos3(const RgbaImage& source, std::uint32_t width, std::uint32_t height) {
  width = std::max<std::uint32_t>(width, 1);
  height = std::max<std::uint32_t>(height, 1);
  if (auto done = trivial_resize(source, width, height)) return std::move(*done);
  return has_avx2_fma() ? resize_avx2(source, width, height) : resize_sse2(source, width, height);
}

RgbaImage resize_lanczos3_sse2(const RgbaImage& source, std::uint32_t width, std::uint32_t height) {
  width = std::max<std::uint32_t>(width, 1);
  height = std::max<std::uint32_t>(height, 1);
  if (auto done = trivial_resize(source, width, height)) return std::move(*done);
  return resize_sse2(source, width, height);
}

}  // namespace krev_minimap_renderer::assets
