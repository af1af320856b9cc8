#include "krev_minimap_renderer/assets/image.hpp"

#include <png.h>

#include <emmintrin.h>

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

Taps make_taps(std::uint32_t in, std::uint32_t out) {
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

}  // namespace

std::optional<RgbaImage> decode_image(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
  if (is_png(bytes)) return decode_png(bytes, max_bytes);
  return std::nullopt;
}

RgbaImage resize_lanczos3(const RgbaImage& source, std::uint32_t width, std::uint32_t height) {
  width = std::max<std::uint32_t>(width, 1);
  height = std::max<std::uint32_t>(height, 1);
  if (source.width == 0 || source.height == 0 || source.data.size() != std::size_t{source.width} * source.height * 4) {
    return {width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0)};
  }
  if (source.width == width && source.height == height) return source;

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

}  // namespace krev_minimap_renderer::assets
