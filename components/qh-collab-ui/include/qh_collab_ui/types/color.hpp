#pragma once
// Colours of the canvas: 8-bit RGBA stored premultiplied, as annotations and draw commands carry them.
// ImGui blends straight alpha, so a colour is converted only when it is drawn (`to_imgui`).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qh_collab_ui {

struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;  // premultiplied
  friend bool operator==(const Color32&, const Color32&) = default;

  static constexpr Color32 transparent() { return {}; }
  static constexpr Color32 opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
  static constexpr Color32 premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return {r, g, b, a};
  }
  // The unmultiplied-to-premultiplied conversion: alpha 0 is fully transparent, 255 leaves the colour.
  static constexpr Color32 from_rgba_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a == 255) return {r, g, b, 255};
    if (a == 0) return {};
    const auto mul = [a](std::uint8_t c) {
      return static_cast<std::uint8_t>((static_cast<unsigned>(c) * a + 127U) / 255U);
    };
    return {mul(r), mul(g), mul(b), a};
  }
};

inline constexpr Color32 kWhite = Color32::opaque(255, 255, 255);

// trunc(clamp(f * 255, 0, 255)); NaN gives 0.
inline std::uint8_t alpha_from_fraction(float f) {
  const float v = f * 255.0F;
  if (!(v > 0.0F)) return 0;
  if (v >= 255.0F) return 255;
  return static_cast<std::uint8_t>(v);
}

// Float to integer conversions of outside numbers: NaN gives 0, out-of-range values the limits.
template <class Int>
Int saturating_cast(double v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
  if (v >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
  return static_cast<Int>(v);
}

// ImGui's 32-bit colour (straight alpha, IM_COL32 byte order).
inline std::uint32_t to_imgui(Color32 c) {
  if (c.a == 0) return 0;
  std::uint32_t r = c.r, g = c.g, b = c.b;
  if (c.a != 255) {
    const auto un = [&](std::uint32_t v) { return std::min<std::uint32_t>(255U, (v * 255U + c.a / 2U) / c.a); };
    r = un(r), g = un(g), b = un(b);
  }
  return r | (g << 8U) | (b << 16U) | (static_cast<std::uint32_t>(c.a) << 24U);
}

}  // namespace qh_collab_ui
