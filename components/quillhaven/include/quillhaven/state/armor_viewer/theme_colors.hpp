#pragma once
// The armor viewer's outcome and state colours, each with its light-theme and dark-theme value (opaque
// RGB), chosen every frame by whether the GUI is dark.

#include <cstdint>

namespace quillhaven::armor_viewer {

struct ThemeColor {
  std::uint8_t light[3];
  std::uint8_t dark[3];
};

inline constexpr ThemeColor kGreen{{16, 108, 52}, {111, 217, 138}};
inline constexpr ThemeColor kBlue{{27, 95, 168}, {127, 180, 232}};
inline constexpr ThemeColor kGrey{{120, 118, 111}, {124, 124, 110}};  // secondary text
inline constexpr ThemeColor kAmber{{138, 75, 0}, {232, 165, 74}};     // notes
inline constexpr ThemeColor kRed{{168, 31, 42}, {242, 114, 124}};     // errors

}  // namespace quillhaven::armor_viewer
