#include "krev_minimap_renderer/encoder/yuv.hpp"

#include <fmt/format.h>

#include <cstddef>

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
    convert_row_pair(m, rgb + row * stride, rgb + (row + 1) * stride, out.y + row * width, out.y + (row + 1) * width,
                     out.u + c, out.v + c, out.chroma_step, width / 2);
  }
}

// Fused multiply-add is exactly rounded either way, so both builds give the same bytes; the default one
// only calls the library for it.
[[gnu::target("avx2,fma")]] void convert_frame_fma(const Matrix& m, const std::uint8_t* rgb, std::size_t width,
                                                   std::size_t height, const Output& out) {
  convert_frame(m, rgb, width, height, out);
}

void convert_frame_default(const Matrix& m, const std::uint8_t* rgb, std::size_t width, std::size_t height,
                           const Output& out) {
  convert_frame(m, rgb, width, height, out);
}

bool has_fma() {
  static const bool fma = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return fma;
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
         const Output& out) {
  if (has_fma()) {
    convert_frame_fma(m, rgb.data(), width, height, out);
  } else {
    convert_frame_default(m, rgb.data(), width, height, out);
  }
}

}  // namespace

std::expected<void, std::string> rgb_to_i420_bt601_limited(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                           std::uint32_t height, std::span<std::uint8_t> out) {
  if (auto ok = check(rgb, width, height); !ok) return ok;
  const std::size_t luma_size = std::size_t{width} * height;
  const std::size_t chroma_size = luma_size / 4;
  if (auto ok = check_plane("I420", out.size(), luma_size + 2 * chroma_size); !ok) return ok;
  run(kBt601Limited, rgb, width, height,
      Output{out.data(), out.data() + luma_size, out.data() + luma_size + chroma_size, 1, width / 2});
  return {};
}

std::expected<void, std::string> rgb_to_i420_bt709_limited(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                           std::uint32_t height, std::span<std::uint8_t> y,
                                                           std::span<std::uint8_t> u, std::span<std::uint8_t> v) {
  if (auto ok = check(rgb, width, height); !ok) return ok;
  const std::size_t luma_size = std::size_t{width} * height;
  if (auto ok = check_plane("Y", y.size(), luma_size); !ok) return ok;
  if (auto ok = check_plane("Cb", u.size(), luma_size / 4); !ok) return ok;
  if (auto ok = check_plane("Cr", v.size(), luma_size / 4); !ok) return ok;
  run(kBt709Limited, rgb, width, height, Output{y.data(), u.data(), v.data(), 1, width / 2});
  return {};
}

std::expected<void, std::string> rgb_to_nv12_bt709_full(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                        std::uint32_t height, std::span<std::uint8_t> out) {
  if (auto ok = check(rgb, width, height); !ok) return ok;
  const std::size_t luma_size = std::size_t{width} * height;
  if (auto ok = check_plane("NV12", out.size(), luma_size + luma_size / 2); !ok) return ok;
  std::uint8_t* chroma = out.data() + luma_size;
  run(kBt709Full, rgb, width, height, Output{out.data(), chroma, chroma + 1, 2, width});
  return {};
}

}  // namespace krev_minimap_renderer::encoder::yuv
