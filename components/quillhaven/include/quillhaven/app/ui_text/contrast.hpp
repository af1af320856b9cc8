#pragma once
// Readable text colours for colours that come from data (clan colours, relation colours, chart series):
// the contrast ratio of the accessibility guidelines, 4.5 for normal text. Pure and thread-safe.

#include <cstdint>

namespace quillhaven::app::ui_text {

// The GUI's packed colour: red in the lowest byte, then green, blue and alpha.
using PackedColor = std::uint32_t;

inline constexpr float kMinimumContrast = 4.5F;
inline constexpr PackedColor kNearBlack = 0xFF101010U;  // RGB(16, 16, 16), opaque
inline constexpr PackedColor kWhite = 0xFFFFFFFFU;

// Relative luminance of the colour's red, green and blue (alpha ignored).
float relative_luminance(PackedColor colour);
// (lighter + 0.05) / (darker + 0.05), from 1 to 21.
float contrast_ratio(PackedColor a, PackedColor b);

// `colour` itself when it already reaches 4.5 against `background`; otherwise the colour of the same hue
// and saturation whose lightness moved the least to reach it (lighter on a tie), opaque.
PackedColor ensure_contrast(PackedColor colour, PackedColor background);

// Opaque white or opaque RGB(16, 16, 16), whichever contrasts more with `background` (white on a tie).
PackedColor text_color_on(PackedColor background);

}  // namespace quillhaven::app::ui_text
