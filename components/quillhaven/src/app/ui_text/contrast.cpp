/*
 * Measures the contrast between packed colours and adjusts text colours to stay readable on a
 * background. Bytes are turned into linear light through a table, weighted into a luminance, and
 * two luminances give a ratio. A colour that falls short is taken apart into hue, saturation and
 * lightness, and its lightness is moved both ways until the ratio is reached. The alpha byte plays
 * no part in the measurements.
 */
#include "quillhaven/app/ui_text/contrast.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace quillhaven::app::ui_text {
namespace {

// Every candidate colour is made of whole bytes, so the linear value of each of the 256 bytes is computed
// once; a candidate then costs three look-ups instead of three powers, with the very same single-precision
// results.
const std::array<float, 256>& linear_table() {
  // A function-local static is filled on first use, and the language makes that initialisation
  // thread-safe.
  static const std::array<float, 256> table = [] {
    std::array<float, 256> values{};
    for (int v = 0; v < 256; ++v) {
      const float x = static_cast<float>(v) / 255.0F;
      values[static_cast<std::size_t>(v)] = x <= 0.04045F ? x / 12.92F : std::pow((x + 0.055F) / 1.055F, 2.4F);
    }
    return values;
  }();
  return table;
}

// Red is in the lowest byte, then green, then blue.
std::uint8_t red(PackedColor c) { return static_cast<std::uint8_t>(c & 0xFFU); }
std::uint8_t green(PackedColor c) { return static_cast<std::uint8_t>((c >> 8) & 0xFFU); }
std::uint8_t blue(PackedColor c) { return static_cast<std::uint8_t>((c >> 16) & 0xFFU); }

float luminance_of(const std::array<float, 256>& lin, PackedColor c) {
  return 0.2126F * lin[red(c)] + 0.7152F * lin[green(c)] + 0.0722F * lin[blue(c)];
}

// Taking the larger value first makes the order of arguments irrelevant. The ratio runs from 1 for
// equal colours to 1.05 / 0.05 = 21 for white on black.
float ratio_of(float l1, float l2) { return (std::max(l1, l2) + 0.05F) / (std::min(l1, l2) + 0.05F); }

std::uint32_t to_byte(float component) {
  const float scaled = std::round(std::clamp(component, 0.0F, 1.0F) * 255.0F);  // halves away from zero
  return static_cast<std::uint32_t>(std::clamp(scaled, 0.0F, 255.0F));
}

// The sector is one of six 60-degree parts of the colour circle; f is the position within a pair
// of sectors, from 0 up to 2.
struct Hue {
  int sector = 0;
  float f = 0;
  float saturation = 0;
};

// Converts back from hue, saturation and lightness. Pure red at lightness 0.75 gives c = 0.5, x =
// 0 and m = 0.5, hence bytes 255, 128, 128. The top byte is set to 255, so the result is opaque.
PackedColor candidate(const Hue& hue, float lightness) {
  const float c = (1.0F - std::fabs(2.0F * lightness - 1.0F)) * hue.saturation;
  const float x = c * (1.0F - std::fabs(hue.f - 1.0F));
  const float m = lightness - c / 2.0F;
  float r1 = 0;
  float g1 = 0;
  float b1 = 0;
  switch (hue.sector) {
    case 0: r1 = c, g1 = x; break;
    case 1: r1 = x, g1 = c; break;
    case 2: g1 = c, b1 = x; break;
    case 3: g1 = x, b1 = c; break;
    case 4: r1 = x, b1 = c; break;
    default: r1 = c, b1 = x; break;
  }
  return to_byte(r1 + m) | (to_byte(g1 + m) << 8) | (to_byte(b1 + m) << 16) | 0xFF000000U;
}

}  // namespace

float relative_luminance(PackedColor colour) { return luminance_of(linear_table(), colour); }

float contrast_ratio(PackedColor a, PackedColor b) {
  const auto& lin = linear_table();
  return ratio_of(luminance_of(lin, a), luminance_of(lin, b));
}

PackedColor ensure_contrast(PackedColor colour, PackedColor background) {
  const auto& lin = linear_table();
  const float background_l = luminance_of(lin, background);
  const float own_ratio = ratio_of(luminance_of(lin, colour), background_l);
  // A colour that is good enough is returned untouched, including its alpha.
  if (own_ratio >= kMinimumContrast) return colour;

  const float r = static_cast<float>(red(colour)) / 255.0F;
  const float g = static_cast<float>(green(colour)) / 255.0F;
  const float b = static_cast<float>(blue(colour)) / 255.0F;
  const float max = std::max({r, g, b});
  const float min = std::min({r, g, b});
  const float l = (max + min) * 0.5F;
  const float d = max - min;
  float h = 0;
  float s = 0;
  // For greys d is 0, which would divide by zero below; hue and saturation stay 0 and the search
  // runs through greys.
  if (d > 1.1920929e-7F) {
    s = d / (1.0F - std::fabs(2.0F * l - 1.0F));
    float h_prime = 0;
    if (max == r) {
      // Negative when blue exceeds green: for (1, 0, 0.5) this is -0.5, so h becomes -30 and then
      // 330, in sector 5.
      h_prime = std::fmod((g - b) / d, 6.0F);
    } else if (max == g) {
      h_prime = (b - r) / d + 2.0F;
    } else {
      h_prime = (r - g) / d + 4.0F;
    }
    h = 60.0F * h_prime;
    if (h < 0) h += 360.0F;
  }
  // Adding 360 to a tiny negative hue can round to exactly 360; the remainder brings it back to 0,
  // so the sector stays within 0 to 5.
  float wrapped = std::fmod(h, 360.0F);
  if (wrapped < 0) wrapped += 360.0F;
  const float h2 = wrapped / 60.0F;
  const Hue hue{static_cast<int>(h2), std::fmod(h2, 2.0F), s};

  PackedColor best = colour;
  float best_ratio = own_ratio;
  struct Success {
    PackedColor colour = 0;
    float distance = 0;
  };
  // Walks 128 steps and stops at the first that reaches the minimum. Both searches share the best
  // colour seen so far, which serves as the answer if neither succeeds.
  auto search = [&](auto lightness_at) -> std::optional<Success> {
    for (int i = 1; i <= 128; ++i) {
      const float lambda = lightness_at(static_cast<float>(i) * (1.0F / 128.0F));
      const PackedColor next = candidate(hue, lambda);
      const float q = ratio_of(luminance_of(lin, next), background_l);
      if (q > best_ratio) best = next;
      best_ratio = std::max(best_ratio, q);
      if (q >= kMinimumContrast) return Success{next, std::fabs(lambda - l)};
    }
    return std::nullopt;
  };
  // The last step of each search ends at lightness 1 or 0, which is white or black.
  const auto lighter = search([l](float step) { return l + step * (1.0F - l); });
  const auto darker = search([l](float step) { return (1.0F - step) * l; });
  // The smaller change in lightness wins, and a tie goes to the lighter colour.
  if (lighter && darker) return darker->distance < lighter->distance ? darker->colour : lighter->colour;
  if (lighter) return lighter->colour;
  if (darker) return darker->colour;
  return best;
}

PackedColor text_color_on(PackedColor background) {
  constexpr float kNearBlackLuminance = 0.0051815175F;
  const float l = relative_luminance(background);
  const float against_white = l < 1.0F ? 1.05F / (l + 0.05F) : (l + 0.05F) / 1.05F;
  const float against_black = l < kNearBlackLuminance ? 0.05518152F / (l + 0.05F) : (l + 0.05F) / 0.05518152F;
  // The two ratios meet at a luminance of about 0.19: darker backgrounds get white text and
  // brighter ones near-black. A tie gives white.
  return against_white < against_black ? kNearBlack : kWhite;
}

}  // namespace quillhaven::app::ui_text
