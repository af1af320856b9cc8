#pragma once
// The armor viewer's outcome and state colours, each with its light-theme and dark-theme value (opaque
// RGB), chosen every frame by whether the GUI is dark.

#include <array>
#include <cstdint>

namespace quillhaven::state::armor_viewer {

struct ThemeColor {
  std::uint8_t light[3];
  std::uint8_t dark[3];
};

inline constexpr ThemeColor kGreen{{16, 108, 52}, {111, 217, 138}};
inline constexpr ThemeColor kBlue{{27, 95, 168}, {127, 180, 232}};
inline constexpr ThemeColor kGrey{{120, 118, 111}, {124, 124, 110}};  // secondary (weak) text
inline constexpr ThemeColor kAmber{{138, 75, 0}, {232, 165, 74}};     // notes
inline constexpr ThemeColor kRed{{168, 31, 42}, {242, 114, 124}};     // errors
// A shell that stopped, and one that passed every plate.
inline constexpr ThemeColor kOutcomeGrey{{95, 92, 82}, {169, 164, 154}};
inline constexpr ThemeColor kOutcomeAmber{{120, 88, 8}, {224, 190, 100}};

[[nodiscard]] constexpr std::array<std::uint8_t, 3> theme_rgb(const ThemeColor& color, bool dark) {
  const std::uint8_t* rgb = dark ? color.dark : color.light;
  return {rgb[0], rgb[1], rgb[2]};
}

}  // namespace quillhaven::state::armor_viewer
